#include "panels/GAD_TimeLine.h"

#include "ui/UI_Value.h"

UI_Value &GADtimeLineValue()
{
    static UI_Value *v = new UI_Value(0);
    return *v;
}
