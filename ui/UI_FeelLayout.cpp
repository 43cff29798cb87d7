// Natural sizes, the four layout kinds, default sizes, relayout, resizing
// to content and proportional scaling of feel trees.
#include "ui/UI_Feel.h"

#include "render/RE_OGLRender.h"
#include "ui/UI_Look.h"

#include <algorithm>
#include <vector>

namespace {

// Nesting depth of running layouts (kept for diagnostics).
int theLayoutDepth = 0;

// Counts up on entry and down in the destructor, so the depth stays balanced however layout() is
// left, also when child layouts nest inside it.
struct LayoutDepthGuard
{
    LayoutDepthGuard() { theLayoutDepth++; }
    ~LayoutDepthGuard() { theLayoutDepth--; }
};

// Share of free room per stretching child or per gap; a zero count gives
// no share instead of a division by zero.
float layoutShare(float freeRoom, int count)
{
    return count > 0 ? freeRoom / float(count) : 0.0f;
}

// Gaps of a full line: one less than the children of the line.
int lineGaps(int perLine, int n)
{
    // A perLine of 0, or one not below n, means a single line holding all n children. With perLine
    // 3 and n 7 a full line has 2 gaps. One child gives 0 and no child gives -1, and layoutShare()
    // turns both into no share.
    int inLine = (perLine > 0 && perLine < n) ? perLine : n;
    return inLine - 1;
}

} // namespace

// A row or column that does not stretch keeps its recorded natural size even when its layout is
// invalidated. Code that needs such a container measured anew must clear the flag itself, as
// resizeToContent() does.
void UI_Feel::clearNaturalIfNeeded()
{
    if (stretches() || !(myLayoutType & (UI_LAYOUT_VERTICAL |
                                         UI_LAYOUT_HORIZONTAL)))
        myFlags.set(UI_FEEL_NATURAL_VALID, 0);
}

// Keeps a valid record while the current size is at least as large in both directions, and
// otherwise replaces both numbers. With 100 x 20 pixels recorded, a size of 120 x 20 changes
// nothing, while 90 x 30 is recorded whole.
void UI_Feel::refreshRecordedSize(RE_OGLRender *r)
{
    const float ppu = float(UIpixelsPerUnit(r));
    const int w = UIroundPixels(myWidth * ppu), h = UIroundPixels(myHeight * ppu);
    if (myFlags.isSet(UI_FEEL_NATURAL_VALID) && w >= myNaturalW && h >= myNaturalH)
        return;
    myNaturalW = w;
    myNaturalH = h;
    myFlags.set(UI_FEEL_NATURAL_VALID, 1);
}

// The natural size is cached in whole pixels and handed back in units, so the result can differ
// slightly from myWidth and myHeight. Measuring is not a pure query: it may resize and lay out
// this feel and, through layout(), its children.
void UI_Feel::getNaturalSize(RE_OGLRender *r, float *w, float *h)
{
    float ppu = float(UIpixelsPerUnit(r));
    if (mySaved)
    {
        // While a saved geometry exists the feel asks for one pixel only, so its natural size does
        // not hold a container open. This overwrites the cached size and marks it valid.
        myNaturalW = myNaturalH = 1;
        myFlags.set(UI_FEEL_NATURAL_VALID, 1);
    }
    else if (!myFlags.isSet(UI_FEEL_NATURAL_VALID))
    {
        // A stretching feel measures from its least size (0 unless a
        // description or its owner set one) in each stretching direction,
        // so that stretching only adds to a size it was given and never
        // loses it beside a narrow neighbour.
        if (stretches())
            setSize(myStretchX ? myLeastW : myWidth,
                    myStretchY ? myLeastH : myHeight);
        // If the layout flag is still set this returns at once, and the size the feel has now is
        // what gets recorded.
        layout(r);
        myNaturalW = UIroundPixels(myWidth * ppu);
        myNaturalH = UIroundPixels(myHeight * ppu);
        myFlags.set(UI_FEEL_NATURAL_VALID, 1);
    }
    *w = float(myNaturalW) / ppu;
    *h = float(myNaturalH) / ppu;
}

// The vertical bit is tested before the horizontal one, so it wins if both are set. A type that
// has neither bit but is not the free type, such as a lone alignment bit, is stacked.
void UI_Feel::layout(RE_OGLRender *r)
{
    if (myFlags.isSet(UI_FEEL_LAYOUT_VALID))
        return;
    LayoutDepthGuard guard;
    int wasInLayout = myFlags.isSet(UI_FEEL_IN_LAYOUT);
    myFlags.set(UI_FEEL_IN_LAYOUT, 1);
    if (myLayoutType & UI_LAYOUT_VERTICAL)
        layoutVertical(r);
    else if (myLayoutType & UI_LAYOUT_HORIZONTAL)
        layoutHorizontal(r);
    else if (myLayoutType != UI_LAYOUT_FREE)
        layoutStacked(r);
    else
        layoutFree(r);
    // Must follow the placing of the children, because defaultSize() measures the box they cover.
    if (myWidth <= 0 || myHeight <= 0)
        defaultSize(r);
    myFlags.set(UI_FEEL_LAYOUT_VALID, 1);
    // Puts back the earlier value instead of 0, so a nested call does not end the in-layout state
    // of a run that is still going on.
    myFlags.set(UI_FEEL_IN_LAYOUT, wasInLayout);
}

// Children keep their positions here; a stretching one is sized from its own corner to the far
// edge less the margin. With width 10, child x 2 and margin 0.5 it becomes 7.5 wide. While this
// feel has no size yet, the child gets 0 in that direction.
void UI_Feel::layoutFree(RE_OGLRender *r)
{
    for (int i = 0; i < getChildCount(); i++)
    {
        UI_Feel *c = getChild(i);
        if (c->stretches())
        {
            float w = c->myStretchX
                          ? (myWidth > 0 ? myWidth - c->myX - myMargin : 0)
                          : c->myWidth;
            float h = c->myStretchY
                          ? (myHeight > 0 ? myHeight - c->myY - myMargin : 0)
                          : c->myHeight;
            c->setSize(w, h);
        }
        c->layout(r);
    }
}

// Fills columns from the top down and from left to right, myPerLine children to a column, or one
// column if that is 0. A first pass measures, then the container grows, then a second pass places.
// Children are laid out last, when their sizes are settled.
void UI_Feel::layoutVertical(RE_OGLRender *r)
{
    const float m = myMargin, s = mySpacing;
    const int n = getChildCount();
    const int per = myPerLine;
    // Rounds up, so a partly filled last column counts: 7 children at 3 per column give (7 + 2) /
    // 3 = 3 columns.
    const int lines = (per > 0 && n > 0) ? (n + per - 1) / per : 1;
    std::vector<float> colWidth(size_t(lines), 0.0f);
    std::vector<int> stretchCount(size_t(lines), 0);

    // 1. Measure the columns.
    float running = 0, tallest = 0;
    int c = 0;
    for (int i = 0; i < n; i++)
    {
        float w, h;
        UI_Feel *ch = getChild(i);
        ch->getNaturalSize(r, &w, &h);
        colWidth[size_t(c)] = std::max(colWidth[size_t(c)], w);
        running += h + s;
        if (ch->myStretchY)
            stretchCount[size_t(c)]++;
        if (per > 0 && (i + 1) % per == 0)
        {
            tallest = std::max(tallest, running);
            running = 0;
            // When n is a multiple of per, the last child also closes a column. The test keeps c
            // on the last entry, so the vectors are not indexed past their end.
            if (c + 1 < lines)
                c++;
        }
    }
    tallest = std::max(tallest, running);

    // 2. and 3. Grow to the need.
    float needW = 2 * m + colWidth[0];
    for (int i = 1; i < lines; i++)
        needW += s + colWidth[size_t(i)];
    // Each child added a spacing after itself, so the tallest column holds one too many. Without
    // children none was added and none is taken off.
    float needH = 2 * m + tallest - (n ? s : 0);
    // The size only grows to the need here. To let a container shrink, its size has to be set to 0
    // before the layout, as resizeToContent() does.
    setSize(std::max(myWidth, needW), std::max(myHeight, needH));

    // 4. and 5. Aspect and free room.
    float a = getAspectRatio();
    // The aspect is width over height, and what exceeds it is set aside as extraW or extraH. At
    // aspect 2, a 10 x 4 feel sets aside 2 of its width, and a 4 x 4 feel sets aside 2 of its
    // height.
    float extraW = 0, extraH = 0;
    if (a > 0)
    {
        if (a * myHeight < myWidth)
            extraW = myWidth - a * myHeight;
        else
            extraH = myHeight - myWidth / a;
    }
    float freeW = std::max(0.0f, myWidth - extraW - needW);
    float freeH = std::max(0.0f, myHeight - extraH - needH);
    if (lines > 1)
        freeW /= float(lines);
    if (n == 0)
        return;

    // 6. and 7. Place the children.
    float x = extraW / 2 + m;
    float y = (myHeight - m) - extraH / 2;
    int widened = 0;
    c = 0;
    for (int i = 0; i < n; i++)
    {
        UI_Feel *ch = getChild(i);
        size_t ci = size_t(c);
        float share;
        // Free height goes to the column's stretching children if there are any. Otherwise it
        // widens the gaps, provided this container stretches vertically. A free height of 6 gives
        // two stretching children 3 each, or four plain children in one column three gaps wider by
        // 2.
        if (!myStretchY && stretchCount[ci] == 0)
            share = 0;
        else
            share = layoutShare(freeH, stretchCount[ci]
                                           ? stretchCount[ci]
                                           : lineGaps(per, n));
        float cw, chh;
        ch->getNaturalSize(r, &cw, &chh);
        if (ch->myStretchX)
        {
            // The first child that stretches across takes the column's free width into colWidth.
            // The flag stops a second one from adding it again.
            if (!widened)
            {
                colWidth[ci] += freeW;
                widened = 1;
            }
            cw = colWidth[ci];
        }
        if (ch->myStretchY)
        {
            // The share becomes height of the child, so it is zeroed to keep it from being added
            // again as a gap below.
            chh += share;
            share = 0;
        }
        else if (stretchCount[ci])
            share = 0;
        if (ch->stretches() && (cw != ch->myWidth || chh != ch->myHeight))
            ch->setSize(cw, chh);
        // Before widening, the free width is in room; afterwards it is in colWidth. Their sum is
        // the same either way, so children placed before and after the widening align to the same
        // edges.
        float room = widened ? 0 : freeW;
        float offset = 0;
        if (myLayoutType & UI_LAYOUT_CENTER)
            offset = (room + colWidth[ci] - cw) / 2;
        else if (myLayoutType & UI_LAYOUT_FAR)
            offset = room + colWidth[ci] - cw;
        // Positions name the lower left corner and y grows upwards, so the child's height is taken
        // off before it is placed.
        y -= chh;
        ch->setPosition(x + offset, y);
        y -= share + s;
        if (per > 0 && (i + 1) % per == 0)
        {
            x += room + colWidth[ci] + s;
            y = myHeight - m;
            widened = 0;
            if (c + 1 < lines)
                c++;
        }
    }

    // 8. Uniform widths.
    if (myLayoutType & UI_LAYOUT_UNIFORM)
    {
        c = 0;
        for (int i = 0; i < n; i++)
        {
            UI_Feel *ch = getChild(i);
            // colWidth still holds any widening from the placing pass, so uniform children take
            // the widened width.
            if (ch->myWidth != colWidth[size_t(c)])
                ch->setSize(colWidth[size_t(c)], ch->myHeight);
            if (per > 0 && (i + 1) % per == 0 && c + 1 < lines)
                c++;
        }
    }

    // 9.
    for (int i = 0; i < n; i++)
        getChild(i)->layout(r);
}

// The counterpart of layoutVertical() with the axes swapped: rows run left to right and follow
// each other downwards, and free width is shared along a row. The aspect ratio plays no part here.
void UI_Feel::layoutHorizontal(RE_OGLRender *r)
{
    const float m = myMargin, s = mySpacing;
    const int n = getChildCount();
    const int per = myPerLine;
    const int lines = (per > 0 && n > 0) ? (n + per - 1) / per : 1;
    std::vector<float> rowHeight(size_t(lines), 0.0f);
    std::vector<int> stretchCount(size_t(lines), 0);

    float running = 0, widest = 0;
    int row = 0;
    for (int i = 0; i < n; i++)
    {
        float w, h;
        UI_Feel *ch = getChild(i);
        ch->getNaturalSize(r, &w, &h);
        rowHeight[size_t(row)] = std::max(rowHeight[size_t(row)], h);
        running += w + s;
        if (ch->myStretchX)
            stretchCount[size_t(row)]++;
        if (per > 0 && (i + 1) % per == 0)
        {
            widest = std::max(widest, running);
            running = 0;
            if (row + 1 < lines)
                row++;
        }
    }
    widest = std::max(widest, running);

    float needW = 2 * m + widest - (n ? s : 0);
    float needH = 2 * m + rowHeight[0];
    for (int i = 1; i < lines; i++)
        needH += s + rowHeight[size_t(i)];
    setSize(std::max(myWidth, needW), std::max(myHeight, needH));

    float freeW = std::max(0.0f, myWidth - needW);
    float freeH = std::max(0.0f, myHeight - needH);
    if (lines > 1)
        freeH /= float(lines);
    if (n == 0)
        return;

    float x = m;
    float y = myHeight - m;
    int widened = 0;
    row = 0;
    for (int i = 0; i < n; i++)
    {
        UI_Feel *ch = getChild(i);
        size_t ri = size_t(row);
        float share;
        if (!myStretchX && stretchCount[ri] == 0)
            share = 0;
        else
            share = layoutShare(freeW, stretchCount[ri] ? stretchCount[ri]
                                                        : lineGaps(per, n));
        float cw, chh;
        ch->getNaturalSize(r, &cw, &chh);
        if (ch->myStretchY)
        {
            // As with columns, the row takes its free height once, at its first vertically
            // stretching child.
            if (!widened)
            {
                rowHeight[ri] += freeH;
                widened = 1;
            }
            chh = rowHeight[ri];
        }
        if (ch->myStretchX)
        {
            cw += share;
            share = 0;
        }
        else if (stretchCount[ri])
            share = 0;
        if (ch->stretches() && (cw != ch->myWidth || chh != ch->myHeight))
            ch->setSize(cw, chh);
        float room = widened ? 0 : freeH;
        // The offset runs from the top of the row down to the child's lower edge. For a row of
        // height 10 with no room left and a child of height 4 it is 7 centred, 4 for the far side
        // (top) and 10 otherwise (bottom).
        float offset;
        if (myLayoutType & UI_LAYOUT_CENTER)
            offset = (room + rowHeight[ri] - chh) / 2 + chh;
        else if (myLayoutType & UI_LAYOUT_FAR)
            offset = chh;
        else
            offset = room + rowHeight[ri];
        ch->setPosition(x, y - offset);
        x += cw + s + share;
        if (per > 0 && (i + 1) % per == 0)
        {
            y -= room + rowHeight[ri] + s;
            x = m;
            widened = 0;
            if (row + 1 < lines)
                row++;
        }
    }

    if (myLayoutType & UI_LAYOUT_UNIFORM)
    {
        row = 0;
        for (int i = 0; i < n; i++)
        {
            UI_Feel *ch = getChild(i);
            if (ch->myHeight != rowHeight[size_t(row)])
                ch->setSize(ch->myWidth, rowHeight[size_t(row)]);
            if (per > 0 && (i + 1) % per == 0 && row + 1 < lines)
                row++;
        }
    }

    for (int i = 0; i < n; i++)
        getChild(i)->layout(r);
}

// All children share the same interior, one over the other, and the largest natural width and
// height decide the need. Uniform children fill the interior both ways, stretching ones only in
// their stretching directions.
void UI_Feel::layoutStacked(RE_OGLRender *r)
{
    const float m = myMargin;
    const int n = getChildCount();
    float maxW = 0, maxH = 0;
    for (int i = 0; i < n; i++)
    {
        float w, h;
        getChild(i)->getNaturalSize(r, &w, &h);
        maxW = std::max(maxW, w);
        maxH = std::max(maxH, h);
    }
    setSize(std::max(myWidth, 2 * m + maxW), std::max(myHeight, 2 * m + maxH));
    // Read after setSize(), so the children are fitted to the grown size and not to the earlier
    // one.
    float innerW = myWidth - 2 * m, innerH = myHeight - 2 * m;
    for (int i = 0; i < n; i++)
    {
        UI_Feel *ch = getChild(i);
        float nw, nh;
        ch->getNaturalSize(r, &nw, &nh);
        float w = nw, h = nh;
        if ((myLayoutType & UI_LAYOUT_UNIFORM) || ch->myStretchX)
            w = innerW;
        if (myLayoutType & UI_LAYOUT_UNIFORM)
            h = innerH;
        else if (ch->myStretchY)
            h = innerH;
        float px = m, py = m;
        if (myLayoutType & UI_LAYOUT_CENTER)
        {
            // With an inner width of 10, a child 4 wide and a margin of 1, the centred x is 4 and
            // the far x is 7; the plain case stays at the margin.
            px = (innerW - w) / 2 + m;
            py = (innerH - h) / 2 + m;
        }
        else if (myLayoutType & UI_LAYOUT_FAR)
        {
            px = innerW - w + m;
            py = innerH - h + m;
        }
        ch->setPosition(px, py);
        if (w != nw || h != nh)
        {
            ch->setSize(w, h);
            ch->layout(r);
        }
    }
}

// Fills in only the direction that has no size, from the look's preferred size and the box around
// the children, and leaves a given width or height alone.
void UI_Feel::defaultSize(RE_OGLRender *r)
{
    if (myWidth > 0 && myHeight > 0)
        return;
    float maxX = 0, maxY = 0;
    if (myLook)
        myLook->getPreferredSize(r, &maxX, &maxY);
    // Starting from 0 keeps the origin inside the box: a lone child at x 2 with width 3 asks for
    // 5, not 3.
    float minX = 0, minY = 0;
    for (int i = 0; i < getChildCount(); i++)
    {
        UI_Feel *c = getChild(i);
        minX = std::min(minX, c->myX);
        minY = std::min(minY, c->myY);
        maxX = std::max(maxX, c->myX + c->myWidth);
        maxY = std::max(maxY, c->myY + c->myHeight);
        // Both edges are tested against both limits, so a child with a negative size still counts:
        // x 5 with width -8 covers -3 to 5.
        maxX = std::max(maxX, c->myX);
        maxY = std::max(maxY, c->myY);
        minX = std::min(minX, c->myX + c->myWidth);
        minY = std::min(minY, c->myY + c->myHeight);
    }
    if (myWidth <= 0)
        myWidth = maxX - minX;
    if (myHeight <= 0)
        myHeight = maxY - minY;
    invalidatePixels();
}

// Applies to the whole subtree. Clearing may also drop natural sizes, while setting the flag
// leaves them as they are.
void UI_Feel::setLayoutValid(int valid)
{
    myFlags.set(UI_FEEL_LAYOUT_VALID, valid);
    if (!valid)
        clearNaturalIfNeeded();
    for (int i = 0; i < getChildCount(); i++)
        getChild(i)->setLayoutValid(valid);
}

void UI_Feel::relayout(int arg)
{
    // Cleared before the climb, so every container on the way up is marked too and layout() will
    // not skip it.
    myFlags.set(UI_FEEL_LAYOUT_VALID, 0);
    UI_Feel *p = getParentFeel();
    // The work starts at the outermost laid-out container.
    if (p && p->myLayoutType != UI_LAYOUT_FREE)
    {
        p->relayout(arg);
        return;
    }
    clearNaturalIfNeeded();
    for (int i = 0; i < getChildCount(); i++)
        getChild(i)->setLayoutValid(0);
    layout(getRenderer());
    if (isOpen())
        requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
}

// The search runs on to the root, so a and b end as the outermost feels whose width or height
// follows the content. The sizes between here and there are zeroed, and the parent above them is
// laid out to build them up again.
void UI_Feel::resizeToContent()
{
    UI_Feel *a = nullptr, *b = nullptr;
    for (UI_Feel *f = this; f; f = f->getParentFeel())
    {
        if (f->myFlags.isSet(UI_FEEL_WIDTH_FOLLOWS))
            a = f;
        if (f->myFlags.isSet(UI_FEEL_HEIGHT_FOLLOWS))
            b = f;
    }
    if (!a && !b)
        return;
    int pendingA = a != nullptr, pendingB = b != nullptr;
    UI_Feel *last = this;
    for (UI_Feel *f = this; f && f->getParentFeel();)
    {
        // Width is zeroed up to and including a, height up to and including b. If a is the parent
        // of this feel and b the grandparent, the first two lose both sizes and the grandparent
        // only its height. A feel without a parent is not resized.
        f->setSize(pendingA ? 0 : f->myWidth, pendingB ? 0 : f->myHeight);
        // Cleared directly because clearNaturalIfNeeded() would keep the old record of a plain row
        // or column, and the parent would then measure the old size.
        f->myFlags.set(UI_FEEL_NATURAL_VALID, 0);
        last = f;
        if (f == a)
            pendingA = 0;
        if (f == b)
            pendingB = 0;
        if (!pendingA && !pendingB)
            break;
        f = f->getParentFeel();
    }
    UI_Feel *p = last->getParentFeel();
    if (!p)
        return;
    p->myFlags.set(UI_FEEL_LAYOUT_VALID, 0);
    p->clearNaturalIfNeeded();
    for (int i = 0; i < p->getChildCount(); i++)
        p->getChild(i)->setLayoutValid(0);
    p->layout(getRenderer());
    p->requestRedraw(UI_REDRAW_QUEUE_INPLACE, 1);
}

// Records the whole subtree as the base for scaleGeometry(). Calling it again overwrites the
// earlier record with the current geometry.
void UI_Feel::saveGeometry()
{
    if (!mySaved)
        mySaved.reset(new SavedGeometry);
    *mySaved = {myX, myY, myWidth, myHeight};
    for (int i = 0; i < getChildCount(); i++)
        getChild(i)->saveGeometry();
}

void UI_Feel::clearSavedGeometry()
{
    mySaved.reset();
    for (int i = 0; i < getChildCount(); i++)
        getChild(i)->clearSavedGeometry();
}

// Scales from the saved geometry, not the current one, so repeated calls do not compound. Without
// a record the feel keeps its place and its children are not visited.
void UI_Feel::scaleGeometry(float sx, float sy, float dx, float dy)
{
    myFlags.set(UI_FEEL_IN_LAYOUT, 1);
    if (mySaved)
    {
        UI_Feel *p = getParentFeel();
        if (p && p->mySaved)
        {
            // A child takes its factor from how far its parent has grown since saving. A parent
            // saved 10 wide and now 15 gives 1.5, so a child saved at x 2 with width 4 moves to 3
            // and becomes 6 wide. A saved size of 0 leaves the passed factor.
            if (p->mySaved->w != 0)
                sx = p->myWidth / p->mySaved->w * sx;
            if (p->mySaved->h != 0)
                sy = p->myHeight / p->mySaved->h * sy;
        }
        // The smaller factor is used both ways, so the feel fits inside the scaled area without
        // distortion.
        if (myFlags.isSet(UI_FEEL_KEEP_ASPECT))
            sx = sy = std::min(sx, sy);
        setPosition((mySaved->x + dx) * sx, (mySaved->y + dy) * sy);
        // Must come before the loop, since the children read this feel's new size to find their
        // own factors.
        setSize(mySaved->w * sx, mySaved->h * sy);
        for (int i = 0; i < getChildCount(); i++)
            getChild(i)->scaleGeometry(1, 1, 0, 0);
    }
    myFlags.set(UI_FEEL_IN_LAYOUT, 0);
    // Marked valid so that a following layout() returns at once and does not replace the scaled
    // geometry.
    myFlags.set(UI_FEEL_LAYOUT_VALID, 1);
}
