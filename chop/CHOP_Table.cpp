/*
 * Describes the channel operator types as rows of data and turns those rows into registered types
 * of an OP_OperatorTable. The core rows form one fixed list, while the player's rows are put
 * together on each request around a Viewer Panel row held in a variable here. Both lists, and the
 * rows a caller brings, go through addRow, which leaves a name already registered alone, so
 * whichever list is added first wins a shared name. CHOPinstallOperators and
 * CHOPaddPlayerOperators each keep their own once-only flag, and neither uses up the other's run.
 * The Viewer Panel's row must be handed over before CHOPaddPlayerOperators, since that call spends
 * the only chance to register it.
 */
#include "chop/CHOP_Table.h"

#include <cstring>
#include <vector>

#include "chop/CHOP_Area.h"
#include "chop/CHOP_Attribute.h"
#include "chop/CHOP_AudioIn.h"
#include "chop/CHOP_BandEQ.h"
#include "chop/CHOP_Blend.h"
#include "chop/CHOP_Clock.h"
#include "chop/CHOP_Composite.h"
#include "chop/CHOP_Constant.h"
#include "chop/CHOP_Copy.h"
#include "chop/CHOP_Count.h"
#include "chop/CHOP_Cycle.h"
#include "chop/CHOP_Delay.h"
#include "chop/CHOP_Delete.h"
#include "chop/CHOP_Envelope.h"
#include "chop/CHOP_Event.h"
#include "chop/CHOP_Export.h"
#include "chop/CHOP_Expr.h"
#include "chop/CHOP_Expression.h"
#include "chop/CHOP_Extend.h"
#include "chop/CHOP_Fan.h"
#include "chop/CHOP_Feedback.h"
#include "chop/CHOP_Fetch.h"
#include "chop/CHOP_FifthGlove.h"
#include "chop/CHOP_File.h"
#include "chop/CHOP_Filter.h"
#include "chop/CHOP_Function.h"
#include "chop/CHOP_Geometry.h"
#include "chop/CHOP_Gesture.h"
#include "chop/CHOP_Handle.h"
#include "chop/CHOP_Hold.h"
#include "chop/CHOP_Image.h"
#include "chop/CHOP_Interpolate.h"
#include "chop/CHOP_InverseKin.h"
#include "chop/CHOP_Joystick.h"
#include "chop/CHOP_Keyboard.h"
#include "chop/CHOP_Lag.h"
#include "chop/CHOP_Limit.h"
#include "chop/CHOP_Logic.h"
#include "chop/CHOP_Lookup.h"
#include "chop/CHOP_Math.h"
#include "chop/CHOP_Merge.h"
#include "chop/CHOP_MidiIn.h"
#include "chop/CHOP_MidiInMap.h"
#include "chop/CHOP_MidiOut.h"
#include "chop/CHOP_MiniBird.h"
#include "chop/CHOP_Mouse.h"
#include "chop/CHOP_Noise.h"
#include "chop/CHOP_Null.h"
#include "chop/CHOP_Object.h"
#include "chop/CHOP_Oscillator.h"
#include "chop/CHOP_ParametricEQ.h"
#include "chop/CHOP_Parms.h"
#include "chop/CHOP_PassFilter.h"
#include "chop/CHOP_Perform.h"
#include "chop/CHOP_Phoneme.h"
#include "chop/CHOP_Pick.h"
#include "chop/CHOP_PipeIn.h"
#include "chop/CHOP_PipeOut.h"
#include "chop/CHOP_Pitch.h"
#include "chop/CHOP_Pulse.h"
#include "chop/CHOP_Puppet.h"
#include "chop/CHOP_QEL.h"
#include "chop/CHOP_Record.h"
#include "chop/CHOP_Rename.h"
#include "chop/CHOP_Reorder.h"
#include "chop/CHOP_Resample.h"
#include "chop/CHOP_Select.h"
#include "chop/CHOP_Sequence.h"
#include "chop/CHOP_Shift.h"
#include "chop/CHOP_Shuffle.h"
#include "chop/CHOP_Slope.h"
#include "chop/CHOP_Spectrum.h"
#include "chop/CHOP_Speed.h"
#include "chop/CHOP_Spline.h"
#include "chop/CHOP_Spring.h"
#include "chop/CHOP_Stretch.h"
#include "chop/CHOP_SubNet.h"
#include "chop/CHOP_Switch.h"
#include "chop/CHOP_Tablet.h"
#include "chop/CHOP_Timing.h"
#include "chop/CHOP_Transform.h"
#include "chop/CHOP_Trigger.h"
#include "chop/CHOP_Trim.h"
#include "chop/CHOP_VoiceSplit.h"
#include "chop/CHOP_VoiceSync.h"
#include "chop/CHOP_Warp.h"
#include "chop/CHOP_Wave.h"
#include "chop/CHOP_WinAmp.h"
#include "op/OP_Network.h"
#include "op/OP_OperatorType.h"

namespace {

// A constructor has no address that a row could store, so each row names an instance of this
// template, a plain function that fits OP_Constructor. T must derive from OP_Node and take these
// three arguments, or the row does not compile. The node comes from new and is handed to the
// caller.
template <typename T>
OP_Node *construct(OP_Network *net, const char *name, OP_OperatorType *type)
{
    return new T(net, name, type);
}

// The flag words of the table: generators need no input; the types with
// up to 9999 inputs keep them packed.
static_assert(OP_TYPE_SORT_FIRST == 2 && OP_TYPE_PACKED_INPUTS == 4,
              "table flags keep their stored values");

// The list lives inside the function, so it is built on the first call and is ready even for a
// caller that runs during static initialization. It is const and never grows, which keeps the row
// pointers given out by CHOPgetTypeRows valid after the call.
const std::vector<CHOP_TypeRow> &rows()
{
    // The columns follow CHOP_TypeRow: name, label, fewest inputs, most inputs, flags,
    // constructor, parameters, local variables. The blend row, for example, asks for at least 2
    // inputs, allows 9999 and carries flag 4, packed inputs. The name is the key the table is
    // searched by and need not match the class: "comp" makes a CHOP_Composite and "interp" a
    // CHOP_Interpolate. Rows register from top to bottom and are not strictly alphabetical
    // ("speed" stands before "slope"), so sorting them would change the registration order. A new
    // row goes above the null row, because the install loop stops there.
    static const std::vector<CHOP_TypeRow> all = {
        {"area", "Area", 1, 3, 0u, construct<CHOP_Area>, CHOPgetAreaTemplates, CHOPgetAreaVariables},
        {"attribute", "Attribute", 1, 1, 0u, construct<CHOP_Attribute>, CHOPgetAttributeTemplates, nullptr},
        {"audioin", "Audio In", 0, 0, 2u, construct<CHOP_AudioIn>, CHOPgetAudioInTemplates, nullptr},
        {"band", "Band EQ", 1, 2, 0u, construct<CHOP_BandEQ>, CHOPgetBandEQTemplates, CHOPgetBandEQVariables},
        {"blend", "Blend", 2, 9999, 4u, construct<CHOP_Blend>, CHOPgetBlendTemplates, nullptr},
        {"clock", "Clock", 0, 1, 2u, construct<CHOP_Clock>, CHOPgetClockTemplates, nullptr},
        {"comp", "Composite", 2, 3, 0u, construct<CHOP_Composite>, CHOPgetCompositeTemplates, CHOPgetCompositeVariables},
        {"constant", "Constant", 0, 2, 2u, construct<CHOP_Constant>, CHOPgetConstantTemplates, nullptr},
        {"copy", "Copy", 2, 2, 0u, construct<CHOP_Copy>, CHOPgetCopyTemplates, CHOPgetCopyVariables},
        {"count", "Count", 1, 3, 0u, construct<CHOP_Count>, CHOPgetCountTemplates, nullptr},
        {"cycle", "Cycle", 1, 1, 0u, construct<CHOP_Cycle>, CHOPgetCycleTemplates, nullptr},
        {"delay", "Delay", 1, 1, 0u, construct<CHOP_Delay>, CHOPgetDelayTemplates, nullptr},
        {"delete", "Delete", 1, 2, 0u, construct<CHOP_Delete>, CHOPgetDeleteTemplates, nullptr},
        {"envelope", "Envelope", 1, 1, 0u, construct<CHOP_Envelope>, CHOPgetEnvelopeTemplates, CHOPgetEnvelopeVariables},
        {"event", "Event", 1, 1, 0u, construct<CHOP_Event>, CHOPgetEventTemplates, nullptr},
        {"export", "Export", 1, 2, 4u, construct<CHOP_Export>, CHOPgetExportTemplates, nullptr},
        {"express", "Expression", 1, 9999, 4u, construct<CHOP_Expression>, CHOPgetExpressionTemplates, CHOPgetExpressionVariables},
        {"extend", "Extend", 1, 1, 0u, construct<CHOP_Extend>, CHOPgetExtendTemplates, nullptr},
        {"fan", "Fan", 1, 1, 0u, construct<CHOP_Fan>, CHOPgetFanTemplates, nullptr},
        {"feedback", "Feedback", 0, 2, 0u, construct<CHOP_Feedback>, CHOPgetFeedbackTemplates, nullptr},
        {"fetch", "Fetch", 0, 0, 2u, construct<CHOP_Fetch>, CHOPgetFetchTemplates, nullptr},
        {"fglove", "FifthGlove", 0, 0, 2u, construct<CHOP_FifthGlove>, CHOPgetFifthGloveTemplates, nullptr},
        {"file", "File", 0, 0, 2u, construct<CHOP_File>, CHOPgetFileTemplates, nullptr},
        {"filter", "Filter", 1, 1, 0u, construct<CHOP_Filter>, CHOPgetFilterTemplates, CHOPgetFilterVariables},
        {"function", "Function", 1, 2, 0u, construct<CHOP_Function>, CHOPgetFunctionTemplates, nullptr},
        {"geometry", "Geometry", 0, 0, 2u, construct<CHOP_Geometry>, CHOPgetGeometryTemplates, nullptr},
        {"gesture", "Gesture", 2, 2, 0u, construct<CHOP_Gesture>, CHOPgetGestureTemplates, nullptr},
        {"hold", "Hold", 2, 2, 0u, construct<CHOP_Hold>, CHOPgetHoldTemplates, nullptr},
        {"interp", "Interpolate", 1, 9999, 4u, construct<CHOP_Interpolate>, CHOPgetInterpolateTemplates, nullptr},
        {"keyboard", "Keyboard", 0, 0, 2u, construct<CHOP_Keyboard>, CHOPgetKeyboardTemplates, nullptr},
        {"lag", "Lag", 1, 1, 0u, construct<CHOP_Lag>, CHOPgetLagTemplates, CHOPgetLagVariables},
        {"limit", "Limit", 1, 1, 0u, construct<CHOP_Limit>, CHOPgetLimitTemplates, CHOPgetLimitVariables},
        {"logic", "Logic", 1, 9999, 4u, construct<CHOP_Logic>, CHOPgetLogicTemplates, CHOPgetLogicVariables},
        {"lookup", "Lookup", 2, 2, 0u, construct<CHOP_Lookup>, CHOPgetLookupTemplates, nullptr},
        {"math", "Math", 1, 9999, 4u, construct<CHOP_Math>, CHOPgetMathTemplates, CHOPgetMathVariables},
        {"merge", "Merge", 1, 9999, 4u, construct<CHOP_Merge>, CHOPgetMergeTemplates, nullptr},
        {"midiin", "MIDI In", 0, 0, 2u, construct<CHOP_MidiIn>, CHOPgetMidiInTemplates, nullptr},
        {"midiinmap", "MIDI In Map", 0, 0, 2u, construct<CHOP_MidiInMap>, CHOPgetMidiInMapTemplates, nullptr},
        {"midiout", "MIDI Out", 1, 1, 0u, construct<CHOP_MidiOut>, CHOPgetMidiOutTemplates, nullptr},
        {"minibird", "Mini Bird", 0, 1, 2u, construct<CHOP_MiniBird>, CHOPgetMiniBirdTemplates, nullptr},
        {"mouse", "Mouse", 0, 0, 2u, construct<CHOP_Mouse>, CHOPgetMouseTemplates, nullptr},
        {"noise", "Noise", 0, 1, 2u, construct<CHOP_Noise>, CHOPgetNoiseTemplates, CHOPgetNoiseVariables},
        {"null", "Null", 1, 1, 0u, construct<CHOP_Null>, CHOPgetNullTemplates, nullptr},
        {"object", "Object", 0, 2, 2u, construct<CHOP_Object>, CHOPgetObjectTemplates, nullptr},
        {"oscillator", "Oscillator", 1, 3, 0u, construct<CHOP_Oscillator>, CHOPgetOscillatorTemplates, nullptr},
        {"para", "Parametric EQ", 1, 3, 0u, construct<CHOP_ParametricEQ>, CHOPgetParametricEQTemplates, CHOPgetParametricEQVariables},
        {"pass", "Pass Filter", 1, 2, 0u, construct<CHOP_PassFilter>, CHOPgetPassFilterTemplates, CHOPgetPassFilterVariables},
        {"perform", "Perform", 0, 0, 2u, construct<CHOP_Perform>, CHOPgetPerformTemplates, nullptr},
        {"phoneme", "Phoneme", 0, 1, 2u, construct<CHOP_Phoneme>, CHOPgetPhonemeTemplates, nullptr},
        {"pick", "Pick", 0, 2, 2u, construct<CHOP_Pick>, CHOPgetPickTemplates, nullptr},
        {"pipein", "Pipe In", 0, 0, 2u, construct<CHOP_PipeIn>, CHOPgetPipeInTemplates, nullptr},
        {"pipeout", "Pipe Out", 1, 1, 0u, construct<CHOP_PipeOut>, CHOPgetPipeOutTemplates, nullptr},
        {"pitch", "Pitch", 1, 1, 0u, construct<CHOP_Pitch>, CHOPgetPitchTemplates, nullptr},
        {"pulse", "Pulse", 0, 1, 2u, construct<CHOP_Pulse>, CHOPgetPulseTemplates, CHOPgetPulseVariables},
        {"record", "Record", 1, 2, 0u, construct<CHOP_Record>, CHOPgetRecordTemplates, nullptr},
        {"rename", "Rename", 1, 2, 0u, construct<CHOP_Rename>, CHOPgetRenameTemplates, nullptr},
        {"reorder", "Reorder", 1, 2, 0u, construct<CHOP_Reorder>, CHOPgetReorderTemplates, nullptr},
        {"resample", "Resample", 1, 2, 0u, construct<CHOP_Resample>, CHOPgetResampleTemplates, nullptr},
        {"select", "Select", 0, 1, 2u, construct<CHOP_Select>, CHOPgetSelectTemplates, nullptr},
        {"sequence", "Sequence", 1, 9999, 4u, construct<CHOP_Sequence>, CHOPgetSequenceTemplates, nullptr},
        {"shift", "Shift", 1, 2, 0u, construct<CHOP_Shift>, CHOPgetShiftTemplates, CHOPgetShiftVariables},
        {"shuffle", "Shuffle", 1, 1, 0u, construct<CHOP_Shuffle>, CHOPgetShuffleTemplates, nullptr},
        {"spectrum", "Spectrum", 1, 1, 0u, construct<CHOP_Spectrum>, CHOPgetSpectrumTemplates, nullptr},
        {"speed", "Speed", 1, 3, 0u, construct<CHOP_Speed>, CHOPgetSpeedTemplates, CHOPgetSpeedVariables},
        {"slope", "Slope", 1, 1, 0u, construct<CHOP_Slope>, CHOPgetSlopeTemplates, nullptr},
        {"spline", "Spline", 1, 1, 0u, construct<CHOP_Spline>, CHOPgetSplineTemplates, nullptr},
        {"spring", "Spring", 1, 1, 0u, construct<CHOP_Spring>, CHOPgetSpringTemplates, CHOPgetSpringVariables},
        {"stretch", "Stretch", 1, 2, 0u, construct<CHOP_Stretch>, CHOPgetStretchTemplates, CHOPgetStretchVariables},
        {"subnet", "Sub-Network", 0, 4, 2u, construct<CHOP_SubNet>, CHOPgetSubNetTemplates, nullptr},
        {"switch", "Switch", 1, 9999, 4u, construct<CHOP_Switch>, CHOPgetSwitchTemplates, nullptr},
        {"timing", "Timing", 0, 1, 2u, construct<CHOP_Timing>, CHOPgetTimingTemplates, nullptr},
        {"transform", "Transform", 1, 1, 0u, construct<CHOP_Transform>, CHOPgetTransformTemplates, CHOPgetTransformVariables},
        {"trigger", "Trigger", 0, 1, 0u, construct<CHOP_Trigger>, CHOPgetTriggerTemplates, CHOPgetTriggerVariables},
        {"trim", "Trim", 1, 2, 0u, construct<CHOP_Trim>, CHOPgetTrimTemplates, CHOPgetTrimVariables},
        {"qel", "QEL", 0, 9999, 2u, construct<CHOP_QEL>, CHOPgetQELTemplates, nullptr},
        {"warp", "Warp", 2, 2, 0u, construct<CHOP_Warp>, CHOPgetWarpTemplates, nullptr},
        {"wave", "Wave", 0, 0, 2u, construct<CHOP_Wave>, CHOPgetWaveTemplates, CHOPgetWaveVariables},
        {"voicesplit", "Voice Split", 1, 1, 0u, construct<CHOP_VoiceSplit>, CHOPgetVoiceSplitTemplates, nullptr},
        {nullptr, nullptr, 0, 0, 0u, nullptr, nullptr, nullptr},
    };
    return all;
}

// The player's own pack, in registration order. The Viewer Panel's
// operator lives above this module: its row comes from start-up
// (CHOPsetPlayerViewerRow) and takes the eighth place; without it the pack
// holds the other eight.
std::vector<CHOP_TypeRow> playerRows(const CHOP_TypeRow &viewer)
{
    // These seven rows come first, so a viewer row appended next lands in eighth place and
    // joystick in ninth. Unlike rows(), this list has no null row at its end, so callers must go
    // by its size.
    std::vector<CHOP_TypeRow> all = {
        {"handle", "Handle", 0, 1, 2u, construct<CHOP_Handle>, CHOPgetHandleTemplates, nullptr},
        {"image", "Image", 0, 1, 2u, construct<CHOP_Image>, CHOPgetImageTemplates, nullptr},
        {"inversekin", "Inverse Kin", 0, 0, 2u, construct<CHOP_InverseKin>, CHOPgetInverseKinTemplates, nullptr},
        {"puppet", "Puppet", 0, 0, 2u, construct<CHOP_Puppet>, CHOPgetPuppetTemplates, nullptr},
        {"tablet", "Tablet", 0, 0, 2u, construct<CHOP_Tablet>, CHOPgetTabletTemplates, nullptr},
        {"voicesync", "Voice Sync", 1, 3, 0u, construct<CHOP_VoiceSync>, CHOPgetVoiceSyncTemplates, nullptr},
        {"winamp", "WinAmp", 0, 0, 2u, construct<CHOP_WinAmp>, CHOPgetWinAmpTemplates, nullptr},
    };
    // A null name marks a viewer row that has not been handed over. Joystick then moves up to
    // eighth place and the pack has no gap.
    if (viewer.name)
        all.push_back(viewer);
    all.push_back({"joystick", "Joystick", 0, 0, 2u, construct<CHOP_Joystick>, CHOPgetJoystickTemplates, nullptr});
    return all;
}

// Set by the first CHOPinstallOperators call that gets a table, and never cleared, so the core
// rows go into one table per process.
bool theInstalled = false;
// The player's pack registers at most once per process.
bool thePlayerPackPending = true;
// The Viewer Panel's row for the pack; no name until start-up hands it over.
CHOP_TypeRow thePlayerViewerRow = {nullptr, nullptr, 0, 0, 0u, nullptr, nullptr, nullptr};

// Makes one type from a row and offers it to the table. A row that has a constructor must also
// have a templates function, since that is called without a test; the variables function may be
// null, which gives the type no local variables.
void addRow(OP_OperatorTable *table, const CHOP_TypeRow &r)
{
    // This test comes before anything is created, so a skipped row builds no parameter templates.
    // It also makes it harmless to offer the same row twice, which CHOPinstallOperators relies on
    // for Beat.
    if (!r.ctor || table->getOperatorType(r.name))
        return;
    // The templates and variables functions are called here, at registration, and not when a node
    // of the type is made.
    auto *type = new OP_OperatorType(r.name, r.label, r.ctor, r.templates(),
                                     r.minInputs, r.maxInputs,
                                     r.variables ? r.variables() : nullptr,
                                     r.flags);
    // A type the table refuses belongs to nobody else and is deleted here; an accepted one is left
    // with the table.
    if (!table->addOperator(type))
        delete type;
}

} // namespace

// Walks the core rows up to their null name, slipping Beat in on the way, then offers the caller's
// rows. Here more may be null, and a count of zero or less adds nothing from it; otherwise more
// must hold at least count rows.
void CHOPinstallOperators(OP_OperatorTable *table, const CHOP_TypeRow *more,
                          int count)
{
    // A null table returns before the flag is set, so a later call with a real table still
    // installs everything.
    if (theInstalled || !table)
        return;
    theInstalled = true;
    table->setFamilyInstalled();
    // The panel rows join in the family's order: Beat sits among the core
    // rows right after Band EQ, the other panels follow the core rows.
    for (const CHOP_TypeRow *r = CHOPgetTypeRows(); r->name; r++) {
        addRow(table, *r);
        // strcmp gives 0 for equal strings, so every row except "band" goes straight on to the
        // next one. Renaming the band row would silently end the early placing of Beat, which
        // would then register with the other panels after the core rows.
        if (std::strcmp(r->name, "band") != 0)
            continue;
        // Looks for Beat by name, so it can stand anywhere in more. With more holding {gamma,
        // beat, delta}, beat registers right after band, and the later pass adds gamma and delta
        // in that order.
        for (int i = 0; more && i < count; i++)
            if (more[i].name && std::strcmp(more[i].name, "beat") == 0)
                addRow(table, more[i]);
    }
    // Offers all of more again, Beat included. If Beat went in after Band EQ, addRow finds its
    // name and skips it, so no separate exclusion is needed. A panel row that reuses a core name
    // is dropped the same way.
    for (int i = 0; more && i < count; i++)
        addRow(table, more[i]);
    // Set after the rows have been added, so the name refers to a type that has already been
    // offered to the table.
    table->setDefaultOperator("merge");
    // The QEL-defined types are the synth's: the player installs them at
    // every synth load, not with the table.
    CHOPinstallExprFunctions();
    CHOPinstallCommands();
}

// Callers walk this array until they meet a null name, or use CHOPgetTypeCount for its length.
const CHOP_TypeRow *CHOPgetTypeRows() { return rows().data(); }

// One is taken off for the closing null row, which is stored in the same vector.
int CHOPgetTypeCount() { return (int)rows().size() - 1; }

// Copies the row, but its name and label are still the caller's pointers and must stay valid for
// as long as the pack is used. A row set after CHOPaddPlayerOperators has run shows up in
// CHOPgetPlayerTypeRows but is no longer registered.
void CHOPsetPlayerViewerRow(const CHOP_TypeRow &row) { thePlayerViewerRow = row; }

// Returns a fresh vector each time, reflecting the viewer row held at that moment. A pointer to
// one of its rows lasts only as long as the returned vector.
std::vector<CHOP_TypeRow> CHOPgetPlayerTypeRows() { return playerRows(thePlayerViewerRow); }

// Finds the table itself instead of being given one. Run after CHOPinstallOperators on the same
// table, it yields to the core and panel types on any shared name; run before, the pack's types
// would win.
void CHOPaddPlayerOperators()
{
    if (!thePlayerPackPending)
        return;
    OP_OperatorTable *table = OPgetOperatorTable("Chop", "chop");
    // Cleared whether or not a table came: a later call does nothing.
    thePlayerPackPending = false;
    if (!table)
        return;
    // A name the table already holds keeps its type (addRow skips it).
    for (const CHOP_TypeRow &r : CHOPgetPlayerTypeRows())
        addRow(table, r);
}
