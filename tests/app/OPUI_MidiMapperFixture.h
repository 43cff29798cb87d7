// A MIDI Device Mapper in process without a display: the program's modules
// wired, a UI queue and manager, HOME and the key store in a scratch folder,
// and the process-wide MIDI and beat state back to their start afterwards.
#pragma once

#include "app/opui/OPUI_BeatTiming.h"
#include "app/opui/OPUI_MidiDeviceMapper.h"
#include "input/UT_MidiBeatChange.h"
#include "input/UT_MidiBeatState.h"
#include "input/UT_MidiManager.h"
#include "tests/support/KvTestSupport.h"
#include "tests/support/KvWiredTree.h"
#include "ui/UI_Feel.h"
#include "ui/UI_Manager.h"
#include "ui/UI_Queue.h"
#include "ui/UI_TextDisplay.h"
#include "ui/UI_Value.h"
#include "util/UT_Env.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace midimapper_test {

// Remembers every change record a beat-state listener is given.
struct RecordSpy {
    std::vector<UT_MidiBeatChange> records;
    static void hear(void *self, const void *event)
    {
        static_cast<RecordSpy *>(self)->records.push_back(
            *static_cast<const UT_MidiBeatChange *>(event));
    }
};

class MapperFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kvtest::wireModules();
        for (const char *name : {"HOME", "XDG_CONFIG_HOME"}) {
            const char *old = getenv(name);
            saved.push_back({name, old ? old : "", old != nullptr});
        }
        UTsetEnv("HOME", home.path().c_str());
        UTsetEnv("XDG_CONFIG_HOME", home.file("config").c_str());
        testing::internal::CaptureStderr();
        queue.reset(new UI_Queue(4096));
        manager.reset(new UI_Manager(queue.get(), nullptr));
        testing::internal::GetCapturedStderr();
        manager->setOffscreenPixelsPerUnit(10);
        manager->setOffscreenScreen(1280, 1024);
        OPUIresetBeatTimingState();
        resetBeatState();
        presetPath = home.file("kelvo/mididevice.pref");
    }
    void TearDown() override
    {
        UTgetMidiBeatState()->removeListener(&spy, RecordSpy::hear);
        mapper.reset();
        manager.reset();
        queue.reset();
        UI_Object::setGlobals(nullptr, nullptr, nullptr);
        UIresetFeelState();
        UTsetMidiManager(new UT_MidiManager);
        OPUIresetBeatTimingState();
        resetBeatState();
        for (const Saved &s : saved)
            if (s.had)
                UTsetEnv(s.name, s.value.c_str());
            else
                UTunsetEnv(s.name);
        kvtest::resetModules();
    }

    // The process-wide beat state as a fresh process has it.
    static void resetBeatState()
    {
        UT_MidiBeatState *b = UTgetMidiBeatState();
        b->setBank(0);
        b->setListen(0);
        b->setTap(0);
        b->setBeatsTied(0);
        b->setMapMode(0);
        b->setBeatsPerMinute(120.0f);
        b->setBeat(0.0f, 0.0f);
        for (int i = 0; i < UT_MidiBeatState::TABLE_SIZE; i++) {
            b->setOutputValue(i, 0.0f);
            b->setButtonValue(i, 0.0f);
        }
    }
    // The mapper on the scratch presets file; its start-up messages are
    // kept out of the test's output.
    void makeMapper()
    {
        testing::internal::CaptureStderr();
        mapper.reset(new OPUI_MidiDeviceMapper(manager.get(), presetPath));
        deliver();
        startErrors = testing::internal::GetCapturedStderr();
    }
    void deliver()
    {
        for (int i = 0; i < 20 && queue->fillRatio() > 0.0; i++)
            queue->processEvents(0);
    }
    void listen() { UTgetMidiBeatState()->addListener(&spy, RecordSpy::hear); }
    // Sets a value as a gadget does and lets the handlers run.
    void announce(const char *name, int v)
    {
        UI_Value *val = mapper->value(name);
        val->setValue(v);
        val->changed(nullptr);
        deliver();
    }
    std::vector<std::string> logLines()
    {
        std::vector<std::string> lines;
        if (UI_TextDisplay *d = mapper->getLogGadget())
            for (int i = 0; i < d->getLineCount(); i++)
                lines.push_back(d->getLine(i));
        return lines;
    }

    struct Saved {
        const char *name;
        std::string value;
        bool had;
    };
    std::vector<Saved> saved;
    std::string startErrors;
    kvtest::ScratchDir home;
    std::string presetPath;
    std::unique_ptr<UI_Queue> queue;
    std::unique_ptr<UI_Manager> manager;
    std::unique_ptr<OPUI_MidiDeviceMapper> mapper;
    RecordSpy spy;
};

} // namespace midimapper_test
