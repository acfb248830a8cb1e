#include "model/workpacer.h"

#include <algorithm>
#include <thread>

constexpr std::chrono::milliseconds WorkPacer::Slice;
constexpr std::chrono::milliseconds WorkPacer::Pause;
constexpr int WorkPacer::Batch;

WorkPacer::WorkPacer(std::chrono::milliseconds sliceLength)
    : slice(sliceLength), sliceStart(std::chrono::steady_clock::now())
{
}

bool WorkPacer::afterWork(int unprocessed)
{
    if (unprocessed <= Batch && std::chrono::steady_clock::now() - sliceStart < slice)
        return false;
    pause();
    sliceStart = std::chrono::steady_clock::now();
    return true;
}

void WorkPacer::pause()
{
    // The system oversleeps (timer slack, wake-up latency: 0.1 ms and more on a busy
    // machine), so each pause is shortened by what the previous ones overran: over a run the
    // worker gives up about the pauses it asked for, not a tenth or more on top.
    using namespace std::chrono;
    const nanoseconds request = std::max(nanoseconds::zero(), nanoseconds(Pause) - overrun);
    const auto start = steady_clock::now();
    if (request > nanoseconds::zero())
        std::this_thread::sleep_for(request);
    overrun = std::min<nanoseconds>(Pause, overrun + (steady_clock::now() - start) - nanoseconds(Pause));
    ++pauseCount;
}
