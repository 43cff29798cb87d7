// The time line component: a horizontal slider over the global time range
// bound to "TIME", drawn with an optional ruler of frame numbers, the bar
// and beat lines of the beat state, the segments of the segment state and
// an orange marker at the current time. Every time line redraws when the
// shared time-line value is marked changed.
#pragma once

#include "panels/GAD_Item.h"
#include "ui/UI_Look.h"
#include "ui/UI_Slider.h"

class GAD_Panel;
class GAD_TimeLineItem;
class RE_OGLFont;

// The value the segment list and the transport mark changed after every
// change of the segments, the mode or the current segment.
UI_Value &GADtimeLineValue();

// The ruler's major step in seconds and its minor divisions for a range
// of that many seconds.
void GADrulerStep(float range, float *step, int *divisions);
