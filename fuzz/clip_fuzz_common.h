// The bodies shared by the clip library's fuzz targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "clip/CL_AudioFile.h"
#include "clip/CL_Clip.h"
#include "util/UT_ErrorManager.h"

// Loads the bytes as a clip in one form, then evaluates and reports it.
inline int clipFuzzLoad(const uint8_t *data, size_t size, int binary)
{
    std::istringstream is(std::string(reinterpret_cast<const char *>(data), size));
    UTgetErrorManager()->clearErrors();
    CL_Clip clip;
    clip.setLoadBudget(1 << 20);
    clip.load(is, binary, "fuzz");
    UTgetErrorManager()->clearErrors();
    float out[7];
    for (int i = 0; i < clip.getNumTracks() && i < 8; i++)
    {
        const CL_Track *t = clip.getTrack(i);
        clip.evaluate(*t, -5.5f, 9.25f, out, 7);
        t->evaluateSingle(-3.7f);
        t->evaluateSingle(1e9f);
    }
    float x[3], y[3], z[3];
    clip.evaluateRotation(0, 0.0f, 2.0f, x, y, z, 3);
    // The quaternion reading between samples and past both ends, and a
    // blend laid over the triple's samples.
    clip.evaluateRotations(0, -1.5f, 3.25f, x, y, z, 3);
    clip.compositeRotations(0, x, y, z, clip.getStart() + 0.4f, 3, 0.5f, nullptr);
    std::ostringstream os;
    clip.printInfo(os, 24.0f, 0.5f, "", 1, nullptr, nullptr);
    return 0;
}

// Reads the bytes as an audio file of one kind, decodes its frames and
// imports it into a clip.
inline int clipFuzzAudio(const uint8_t *data, size_t size, int kind)
{
    std::string bytes(reinterpret_cast<const char *>(data), size);
    {
        std::istringstream is(bytes);
        std::unique_ptr<CL_AudioFile> file = CLreadAudio(is, kind);
        if (file)
        {
            std::vector<float> out(size_t(CLgetAudioChannels(file.get())) * 64);
            while (CLreadAudioFrames(file.get(), 0, out.data(), 64) > 0)
            {
            }
        }
    }
    {
        // Decoded from the stream a block at a time, then once more from
        // the start.
        std::unique_ptr<CL_AudioFile> file =
            CLstreamAudio(std::make_shared<std::istringstream>(bytes), kind);
        if (file)
        {
            std::vector<float> out(size_t(CLgetAudioChannels(file.get())) * 64);
            while (CLreadAudioFrames(file.get(), 0, out.data(), 64) > 0)
            {
            }
            file->readPos = 0;
            CLreadAudioFrames(file.get(), 1, out.data(), 64);
        }
    }
    std::istringstream is(bytes);
    UTgetErrorManager()->clearErrors();
    CL_Clip clip;
    clip.setLoadBudget(1 << 20);
    clip.loadAudioStream(is, kind);
    UTgetErrorManager()->clearErrors();
    return 0;
}
