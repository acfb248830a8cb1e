#pragma once

#include <chrono>

// Keeps a long-running worker from holding a core without a break, at a small cost: after
// each slice of about 10 ms of work it gives its core away for about 1 ms (a tenth of the
// time at most, instead of a pause after every file however short), and it pauses as well
// while the thread that takes its results has more than a batch of them waiting, so that
// thread is never buried under results it cannot keep up with. A slice of 0 pauses after
// every unit of work.
class WorkPacer
{
public:
    static constexpr std::chrono::milliseconds Slice{10};
    static constexpr std::chrono::milliseconds Pause{1};
    // Results waiting on the receiving thread above which the worker pauses after each file.
    static constexpr int Batch = 200;

    explicit WorkPacer(std::chrono::milliseconds slice = Slice);

    // Called after each unit of work with the number of results the receiver has not taken
    // yet. Returns whether it paused.
    bool afterWork(int unprocessed);

    // Pauses taken so far.
    int pauses() const { return pauseCount; }

private:
    void pause();

    std::chrono::nanoseconds slice;
    std::chrono::steady_clock::time_point sliceStart;
    std::chrono::nanoseconds overrun{0};
    int pauseCount = 0;
};
