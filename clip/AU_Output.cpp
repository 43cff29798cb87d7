#include "clip/AU_Output.h"

#include "clip/CL_Clip.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace
{
// Blocks a stream device holds: eleven queued ahead of the one playing.
constexpr int AU_STREAM_RING_BLOCKS = 12;
// A one-shot sample is queued in chunks of this many seconds. Queued whole
// it would need a ring as long as the sample (a synth's clip may be of any
// length) and would hold the audio thread, and with it every posted command
// (the stop before a synth loads included), until it had sounded; in chunks
// the thread goes on serving the stream and the mailbox between them.
constexpr float AU_SAMPLE_CHUNK_SECONDS = 0.05f;
// How long a post waits for an audio thread to take its command.
constexpr auto AU_POST_TIMEOUT = std::chrono::seconds(5);

// A float frame position truncated into the int range.
int auFrameIndex(double v)
{
    if (!(v == v))
        return 0;
    v = std::min(std::max(v, -2.0e9), 2.0e9);
    return int(v);
}

int auWrapFrame(int index, int frames)
{
    if (frames <= 0)
        return index;
    int r = index % frames;
    return r < 0 ? r + frames : r;
}
} // namespace

AU_Server::AU_Server() = default;

AU_Server::~AU_Server()
{
    {
        std::lock_guard<std::mutex> lock(myMailLock);
        myQuit = 1;
    }
    myMailCv.notify_all();
    myThread.wait(1);
    mySlice.closeDevice(1);
    mySample.closeDevice(1);
    myStream.closeDevice(1);
}

int AU_Server::clampFrequency(int f) { return std::min(std::max(f, 10), 100); }

int AU_Server::ensureThread()
{
    std::lock_guard<std::mutex> lock(myMailLock);
    if (myThreadAlive.load())
        return 1;
    // A thread that ended is waited for before the next one starts.
    myThread.wait(1);
    myThreadAlive = 1;
    if (!myThread.startOnThread(
            [](void *self) { static_cast<AU_Server *>(self)->threadMain(); },
            this))
        myThreadAlive = 0;
    return myThreadAlive.load();
}

void AU_Server::setDescription(AU_ChannelSet *set)
{
    std::lock_guard<std::mutex> lock(myMailLock);
    myDescription = set;
}

void AU_Server::setSampleFile(const char *path)
{
    std::lock_guard<std::mutex> lock(myMailLock);
    mySampleFile = path ? path : "";
}

int AU_Server::post(int command)
{
    // Without an audio thread nothing would take the command.
    if (!ensureThread())
        return 0;
    std::unique_lock<std::mutex> lock(myMailLock);
    myCommand = command;
    myTaken = 0;
    myPending = 1;
    myMailCv.notify_all();
    // The command is waited for once the thread has taken it (it reads the
    // caller's description); a thread that never takes it is given up.
    if (!myMailCv.wait_for(lock, AU_POST_TIMEOUT,
                           [&] { return myTaken || !myPending; }))
    {
        myPending = 0;
        myCommand = 0;
        return 0;
    }
    myMailCv.wait(lock, [&] { return !myPending; });
    return myResult;
}

void AU_Server::threadMain()
{
    // No signal handler of its own: a handler would be the whole process's,
    // catching the faults of every thread, and a thread cannot be ended
    // safely from one; a fault here ends the program as anywhere else.
    for (;;)
    {
        int wait = 0;
        {
            std::unique_lock<std::mutex> lock(myMailLock);
            if (myQuit)
                break;
            if (myPending)
            {
                myTaken = 1;
                const int command = myCommand;
                lock.unlock();
                const int result = runCommand(command);
                lock.lock();
                myResult = result;
                myPending = 0;
                myMailCv.notify_all();
            }
        }
        wait = service();
        if (wait > 0)
        {
            std::unique_lock<std::mutex> lock(myMailLock);
            myMailCv.wait_for(lock, std::chrono::milliseconds(wait),
                              [&] { return myPending || myQuit; });
        }
    }
    myThreadAlive = 0;
}

int AU_Server::runCommand(int command)
{
    switch (command)
    {
    case AU_CMD_LOAD_SAMPLE:
    case AU_CMD_LOAD_SAMPLE_FILE:
    {
        if (myFlags & AU_FLAG_SAMPLE_PENDING)
            mySample.closeDevice(1);
        myFlags &= ~AU_FLAG_SAMPLE_PENDING;
        int ok = 0;
        if (command == AU_CMD_LOAD_SAMPLE)
            ok = myDescription && myDescription->channels > 0 &&
                 mySample.setFromChannels(*myDescription);
        else
            ok = mySample.loadFile(mySampleFile.c_str());
        ok = ok && mySample.getFrames() > 0;
        if (ok)
        {
            mySamplePos = 0;
            const int ring = int(float(mySample.getRate()) *
                                 AU_SAMPLE_CHUNK_SECONDS) * 4;
            ok = mySample.openDevice(std::min(ring, mySample.getFrames()));
        }
        if (ok)
            myFlags |= AU_FLAG_SAMPLE_PENDING;
        return ok ? 1 : 0;
    }
    case AU_CMD_OPEN_STREAM:
        return openStream();
    case AU_CMD_CLOSE_STREAM:
        closeStreamNow();
        return 1;
    default:
        return 1;
    }
}

void AU_Server::closeStreamNow()
{
    if (!(myFlags & AU_FLAG_STREAM_OPEN))
        return;
    std::lock_guard<std::mutex> lock(myStreamLock);
    myStream.closeDevice(1);
    myStream.clear();
    myFlags &= ~AU_FLAG_STREAM_OPEN;
}

int AU_Server::openStream()
{
    closeStreamNow();
    if (!myDescription || myDescription->channels < 1)
        return 0;
    std::lock_guard<std::mutex> lock(myStreamLock);
    if (!myStream.setFromChannels(*myDescription) || myStream.getFrames() < 1)
        return 0;
    myOpenedFrequency = frequency;
    myReopenFailed = 0;
    myBlockFrames = std::min(myStream.getRate() / clampFrequency(frequency),
                             myStream.getFrames());
    if (!myStream.openDevice(myBlockFrames * AU_STREAM_RING_BLOCKS))
    {
        myStream.clear();
        return 0;
    }
    myRepeatCount = myReverse = myLastReverse = myLastState = 0;
    mySleepRemainder = 0;
    myLastIndex = -1;
    myFlags |= AU_FLAG_STREAM_OPEN;
    return 1;
}

void AU_Server::playSampleChunk()
{
    AU_WaveOutput &dev = mySample.getDevice();
    if (mySamplePos >= mySample.getFrames())
    {
        // Played out: the device is let go once it has sounded everything.
        if (dev.isIdle())
        {
            mySample.closeDevice(1);
            myFlags &= ~AU_FLAG_SAMPLE_PENDING;
        }
        return;
    }
    const int chunk =
        std::max(1, int(float(mySample.getRate()) * AU_SAMPLE_CHUNK_SECONDS));
    const int room = dev.getRingBytes() - dev.getPendingBytes();
    if (room < chunk * dev.getFormat().blockAlign)
        return;
    const int m = mute.load();
    int frames = std::min(chunk, mySample.getFrames() - mySamplePos);
    int start = mySamplePos;
    const int ch = std::max(mySample.getChannels(), 1);
    if (frames < ch)
    {
        mySamplePos = mySample.getFrames();
        return;
    }
    mySample.render(&frames, &start, mix, 0,
                    m ? 0.0f : sampleGainLeft * gainLeft,
                    m ? 0.0f : sampleGainRight * gainRight, nullptr, nullptr,
                    0);
    mySamplePos = start + std::max(frames, 1);
}

int AU_Server::service()
{
    int wait = 100;
    if (myFlags & AU_FLAG_SAMPLE_PENDING)
    {
        playSampleChunk();
        wait = 1;
    }
    if (myFlags & AU_FLAG_STREAM_OPEN)
    {
        std::unique_lock<std::mutex> lock(myStreamLock);
        AU_WaveOutput &dev = myStream.getDevice();
        // A closed device is opened again only for a new frequency: one
        // that failed to open is not tried pass after pass.
        const int freq = frequency.load();
        if (!dev.isOpen() &&
            (myOpenedFrequency == freq ||
             (myReopenFailed && myFailedFrequency == freq)))
            return wait;
        dev.setLowWater(myBlockFrames);
        if (dev.hasRoom() || !dev.isOpen())
        {
            // The block is built under the lock (the frame loop may replace
            // the samples) and queued after it is let go.
            myDeferQueue = 1;
            const AU_StreamBlock b = renderStreamBlock();
            myDeferQueue = 0;
            lock.unlock();
            if (b.frames > 0)
                myStream.queueBlock();
            if (b.sleepMs > 0)
                std::this_thread::sleep_for(
                    std::chrono::milliseconds(b.sleepMs));
            return 0;
        }
        // The thread waits until a block fits (a command wakes it sooner)
        // rather than asking the device over and over.
        const int ms = dev.msUntilRoom();
        return std::min(std::max(ms, 1), wait);
    }
    return wait;
}

AU_StreamBlock AU_Server::renderStreamBlock()
{
    AU_StreamBlock b;
    if (!(myFlags & AU_FLAG_STREAM_OPEN))
        return b;
    const int m = mute.load();
    float gl = m ? 0.0f : gainLeft.load();
    float gr = m ? 0.0f : gainRight.load();
    const int state = playState.load();
    const int rate = myStream.getRate();
    const int frames = myStream.getFrames();
    const int freq = frequency.load();
    if (freq != myOpenedFrequency)
    {
        // Silent until the next change once the device failed to reopen.
        if (myReopenFailed && myFailedFrequency == freq)
            return b;
        myBlockFrames = std::min(rate / clampFrequency(freq), frames);
        if (!myStream.openDevice(myBlockFrames * AU_STREAM_RING_BLOCKS))
        {
            myOpenedFrequency = 0;
            myReopenFailed = 1;
            myFailedFrequency = freq;
            return b;
        }
        myOpenedFrequency = freq;
        myReopenFailed = 0;
    }
    const float sus = sustain.load();
    const int S =
        sus == 0.0f
            ? 0
            : std::max(3, auFrameIndex(double(sus) /
                                  (double(myBlockFrames) / double(rate))));
    const int F = S / 3;
    int index = auFrameIndex((double(time.load()) - double(timeOffset.load()) -
                         double(clipStart.load())) *
                            double(rate) +
                        0.5);
    if (repeat)
        index = auWrapFrame(index, frames);
    bool silent = false;
    if (state == 0)
    {
        if (index < 0)
        {
            index = 0;
            silent = true;
        }
        else if (index + myBlockFrames >= frames)
        {
            index = frames - myBlockFrames - 1;
            silent = true;
        }
        if (std::abs(index - myLastIndex) < 4)
        {
            myRepeatCount++;
            if (myRepeatCount > F)
            {
                if (myRepeatCount > S)
                {
                    myRepeatCount = S;
                    silent = true;
                }
                else
                {
                    const float k = float(S - myRepeatCount) / float(S - F);
                    gl *= k;
                    gr *= k;
                }
            }
        }
        else
        {
            myRepeatCount = 0;
            myReverse = index < myLastIndex ? 1 : 0;
        }
    }
    else
    {
        const int before = myLastIndex;
        const int resyncBefore = resync.load() || myLastState == 0;
        index = nextStreamIndex(index, state == -1 ? 1 : 0);
        b.restarted = resyncBefore ||
                      index != before + (state == -1 ? -myBlockFrames
                                                     : myBlockFrames);
        silent = index < 0 || index + myBlockFrames >= frames;
    }
    b.index = index;
    b.reverse = myReverse;
    b.gainLeft = gl;
    b.gainRight = gr;
    if (!silent)
    {
        int n = myBlockFrames, start = index;
        float ll = levelLeft, lr = levelRight;
        myStream.prepareBlock(&n, &start, mix, myReverse, gl, gr, &ll, &lr,
                              trim && state == 0);
        if (!myDeferQueue)
            myStream.queueBlock();
        levelLeft = ll;
        levelRight = lr;
        b.frames = n;
        mySleepRemainder = 0;
    }
    else
    {
        const float u = float(myBlockFrames) * 100.0f / float(rate) +
                        mySleepRemainder;
        const int units = int(u);
        b.sleepMs = units * 10;
        mySleepRemainder = u - float(units);
    }
    myLastState = state;
    myLastIndex = index;
    return b;
}

int AU_Server::nextStreamIndex(int requested, int reverse)
{
    const int resyncNow = resync.load() || myLastState == 0;
    int cont = requested;
    if (reverse == myLastReverse)
        cont = myLastIndex + (reverse ? -myBlockFrames : myBlockFrames);
    if (repeat)
        cont = auWrapFrame(cont, myStream.getFrames());
    myLastReverse = reverse;
    myReverse = reverse;
    if (!resyncNow)
    {
        const double rate = myStream.getRate();
        const double lead = double(leadWindow.load()) * rate;
        const double lag = double(lagWindow.load()) * rate;
        const double lo = reverse ? cont - lead : cont - lag;
        const double hi = reverse ? cont + lag : cont + lead;
        if (requested > lo && requested < hi)
        {
            resync = 0;
            return cont;
        }
    }
    myStream.stop();
    resync = 0;
    return requested;
}

AU_Output::AU_Output() : myServer(new AU_Server) {}

AU_Output::~AU_Output()
{
    if (myDirect)
        myDirect->close(1);
}

int AU_Output::openStream(const CL_Clip *clip)
{
    if (!clip)
        return 0;
    AU_ChannelSet set;
    if (!AUclipToChannels(*clip, set,
                          float(AU_Server::clampFrequency(myServer->frequency))))
        return 0;
    myServer->clipStart = clip->getRate() > 0
                              ? clip->getStart() / clip->getRate()
                              : 0.0f;
    if (isStreamOpen())
    {
        std::lock_guard<std::mutex> lock(myServer->myStreamLock);
        if (myServer->myStream.replaceSamples(set.frames, set.rate,
                                              set.channels, set.data))
            return 1;
    }
    myServer->setDescription(&set);
    const int r = post(AU_CMD_OPEN_STREAM);
    myServer->setDescription(nullptr);
    return r;
}

int AU_Output::closeStream()
{
    if (!isStreamOpen())
        return 1;
    return post(AU_CMD_CLOSE_STREAM);
}

int AU_Output::playFile(const char *path, float gainLeft, float gainRight)
{
    myServer->sampleGainLeft = gainLeft;
    myServer->sampleGainRight = gainRight;
    myServer->setSampleFile(path);
    return post(AU_CMD_LOAD_SAMPLE_FILE);
}

int AU_Output::playClip(const CL_Clip *clip, float gainLeft, float gainRight)
{
    myServer->sampleGainLeft = gainLeft;
    myServer->sampleGainRight = gainRight;
    AU_ChannelSet set;
    if (clip)
        AUclipToChannels(*clip, set, 45.0f);
    myServer->setDescription(&set);
    const int r = post(AU_CMD_LOAD_SAMPLE);
    myServer->setDescription(nullptr);
    return r;
}

void AU_Output::prepareSlicePlayback(int rate, int channels,
                                     float queueSeconds)
{
    AU_Server &s = *myServer;
    // A negative queue counts as none; the queue comes from the audio
    // panel's setting, so it is held to ten seconds, which bounds the
    // silence and the device's ring allocated for it.
    if (!(queueSeconds > 0))
        queueSeconds = 0;
    queueSeconds = std::min(queueSeconds, 10.0f);
    channels = std::min(std::max(channels, 1), 4);
    rate = AUclampRate(rate);
    const int frames = int(float(rate) * queueSeconds);
    s.mySliceCapacity = frames * channels;
    if (s.myFlags & AU_FLAG_SLICE_PREPARED)
        return;
    // At least one frame: a buffer loaded with no frames has no layout, and
    // the device could not be opened at the slice's channels and rate.
    const int half = std::max(frames / 2, 1);
    std::vector<float> silence(size_t(half), 0.0f);
    float *data[4] = {};
    for (int c = 0; c < channels; c++)
        data[c] = silence.data();
    if (!s.mySlice.setFromChannels(half, rate, channels, data))
        return;
    if (!s.mySlice.openDevice(std::max(s.mySliceCapacity, half)))
        return;
    int n = half, start = 0;
    s.mySlice.render(&n, &start, s.mix, 0, 1.0f, 1.0f, nullptr, nullptr, 0);
    s.myFlags |= AU_FLAG_SLICE_PREPARED;
}

void AU_Output::releaseSlicePlayback()
{
    AU_Server &s = *myServer;
    if (!(s.myFlags & AU_FLAG_SLICE_PREPARED))
        return;
    s.mySlice.closeDevice(1);
    s.mySlice.clear();
    s.myFlags &= ~AU_FLAG_SLICE_PREPARED;
}

int AU_Output::playClipRange(const CL_Clip *clip, int first, int last,
                             float queueSeconds)
{
    AU_Server &s = *myServer;
    if (!clip || clip->getNumTracks() < 1)
        return 1;
    const int channels = std::min(clip->getNumTracks(), 4);
    if (!(s.myFlags & AU_FLAG_SLICE_PREPARED))
        prepareSlicePlayback(auFrameIndex(double(clip->getRate())), channels,
                             queueSeconds);
    AU_ChannelSet set;
    AUclipRangeToChannels(*clip, set, first, last);
    if (set.channels < 1)
        return 1;
    // A range longer than the device holds loses its start and plays only
    // its last sliceCapacity frames (none without a queue): the caller's
    // thread never waits for the device to sound more than it holds.
    int n = set.frames;
    if (n > s.mySliceCapacity)
    {
        const int skip = (n - s.mySliceCapacity) / set.channels;
        for (int c = 0; c < set.channels; c++)
            set.data[c] += skip;
        n = s.mySliceCapacity;
    }
    if (n > 0 && s.mySlice.setFromChannels(n, set.rate, set.channels, set.data))
    {
        const int m = s.mute;
        int frames = n, start = 0;
        float ll = s.levelLeft, lr = s.levelRight;
        s.mySlice.render(&frames, &start, s.mix, 0, m ? 0.0f : s.gainLeft.load(),
                         m ? 0.0f : s.gainRight.load(), &ll, &lr, 0);
        s.levelLeft = ll;
        s.levelRight = lr;
    }
    return 1;
}

void AU_Output::stopAll()
{
    if (isStreamOpen())
        post(AU_CMD_CLOSE_STREAM);
    stopDirect();
}

void AU_Output::setMute(int on)
{
    myServer->mute = on ? 1 : 0;
    if (on)
        myServer->ensureThread();
}

void AU_Output::getLevels(float *left, float *right) const
{
    if (left)
        *left = myServer->levelLeft;
    if (right)
        *right = myServer->levelRight;
}

int AU_Output::openDirect(int channels, int rate)
{
    if (myDirect)
        myDirect->stop();
    else
        myDirect.reset(new AU_WaveOutput);
    return myDirect->open(0, channels, rate);
}

int AU_Output::writeDirect(const short *data, int samples)
{
    return myDirect ? myDirect->write(0, data, samples) : 0;
}

long AU_Output::directPosition()
{
    return myDirect ? myDirect->getPosition() : -2;
}

void AU_Output::stopDirect()
{
    if (myDirect)
        myDirect->stop();
}

AU_Output &AUgetOutput()
{
    static AU_Output output;
    return output;
}
