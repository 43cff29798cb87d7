#include "si/SI_Install.h"

#include "si/SI_ButtonStrip.h"
#include "si/SI_Look.h"
#include "si/SI_Playback.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Look.h"
#include "ui/UI_WidgetFactory.h"

#include <memory>

namespace {

// Looks a dialog asks for live as long as its gadgets: the factory keeps
// its shared ones, the toolkit keeps the rest.
UI_Look *
siKept(UI_Look *look)
{
    if (!look || SIisSharedLook(look))
        return look;
    return UIkeepLook(std::unique_ptr<UI_Look>(look));
}

} // namespace

void SIinstall()
{
    // The dialogs' looks come from this module's factory.
    UI_LookFactory factory;
    factory.getLook = [](int type, const char *text) { return siKept(SIgetLook(type, text)); };
    factory.getImageLook = [](const char *name, int style, int highlight) {
        return siKept(SIgetImageLook(name, style, highlight));
    };
    factory.isSharedLook = SIisSharedLook;
    UIsetLookFactory(&factory);
    // The dialogs' button strips are the player's, in a row.
    UIsetGadgetBuilder(UI_GADGET_BUTTON_STRIP, [](const UI_GadgetRequest &r) -> UI_Feel * {
        return new SI_ButtonStrip(r.type, UI_LAYOUT_HORIZONTAL);
    });
}

void SIresetState()
{
    SIresetPlaybackState();
    SIresetLooks();
}
