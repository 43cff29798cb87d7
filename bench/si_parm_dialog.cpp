// A dialog of 50 parameter gadgets (three components each, with their
// expression, state and menu values) whose values all change every frame:
// the owner writes and announces them, and the queue delivers the changes
// to the fields and sliders. Aim: under 2 ms a frame.
#include "si/SI_Parm.h"
#include "si/SI_ParmField.h"
#include "si/SI_ParmInstall.h"
#include "si/SI_ParmLabel.h"
#include "ui/UI_DialogReader.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"
#include "ui/UI_SymbolTables.h"
#include "ui/UI_Vector.h"
#include "ui/UI_WidgetFactory.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class BenchMenu : public UI_MenuValue
{
public:
    int getEntryCount() const override { return 2; }
    const char *getEntryLabel(int) const override { return "entry"; }
};

struct OwnerValues
{
    OwnerValues()
        : val(3, UI_Vector::KIND_FLOAT), expr(3, UI_Vector::KIND_STRING),
          state(3, UI_Vector::KIND_INT)
    {
    }
    UI_Vector val, expr, state;
    BenchMenu menu;
};

void BM_FiftyParmsChangeAFrame(benchmark::State &state)
{
    const int kParms = 50;
    UI_Queue queue(4096);
    UI_Manager manager(&queue, nullptr);
    manager.setOffscreenPixelsPerUnit(40);
    SIinstallParmGadgets();
    {
        UI_SymbolTables app("owner");
        std::vector<std::unique_ptr<OwnerValues>> values;
        std::string dialog = "w = WINDOW \"Parms\" { LAYOUT(vertical) ";
        for (int i = 0; i < kParms; i++)
        {
            // Each owner is allocated on its own, so the addresses given to app below stay the
            // same while the vector grows.
            values.emplace_back(new OwnerValues);
            // For i = 0 this registers p0.val, p0.expr, p0.state and p0.pmenu and adds a PARM line
            // naming "p0" to the text. All the symbols are in app before the text is parsed
            // against it.
            const std::string n = "p" + std::to_string(i);
            app.setValueSymbol((n + ".val").c_str(), &values.back()->val, 0);
            app.setValueSymbol((n + ".expr").c_str(), &values.back()->expr, 0);
            app.setValueSymbol((n + ".state").c_str(), &values.back()->state, 0);
            app.setValueSymbol((n + ".pmenu").c_str(), &values.back()->menu, 0);
            dialog += "PARM(3, \"" + n + "\", 0) float \"" + n + "\" 0 10 SIZE(6, 0.3); ";
        }
        dialog += "}";
        UIparseBytesFor(dialog.data(), dialog.size(), "bench.ui", &app);
        // The cast gives null both when there is no object "w" and when it is not a UI_Feel.
        UI_Feel *w = dynamic_cast<UI_Feel *>(app.getObjectSymbol("w"));
        if (!w)
        {
            state.SkipWithError("the dialog did not build");
            return;
        }
        w->layout(nullptr);
        for (int i = 0; i < w->getChildCount(); i++)
            w->getChild(i)->doOpen();
        float t = 0;
        for (auto _ : state)
        {
            // The step makes each frame's values differ from the last: the first frame writes
            // 0.25, 1.25 and 2.25 to every owner. The loop writes only val; expr, state and menu
            // are bound but not touched here.
            t += 0.25f;
            for (auto &v : values)
            {
                const float f[3] = {t, t + 1, t + 2};
                v->val.setValues(f, 3);
                v->val.changed(nullptr);
            }
            // Draining the queue inside the timed loop counts the delivery as part of the frame
            // and leaves no backlog for the next one.
            while (queue.deliverOne())
            {
            }
        }
        state.SetItemsProcessed(state.iterations() * kParms);
        // Called while the owners' values still exist: values is declared after app, so it is
        // destroyed first when the block ends.
        app.releaseAll();
    }
    UIresetDialogReader();
    UIresetWidgetFactory();
    SI_ParmField::resetShared();
    SI_ParmLabel::resetShared();
    // Clears the global pointers before manager and queue, which are locals of this function, are
    // destroyed on return.
    UI_Object::setGlobals(nullptr, nullptr, nullptr);
}
BENCHMARK(BM_FiftyParmsChangeAFrame)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
