#pragma once

#include <QString>

#include <functional>
#include <memory>

class TMessageBox;

// Follows one batch of background file work: counts the per-file answers against the size of
// the batch and mirrors them in a progress box. The box deletes itself when closed (by the
// user, a Cancel, or at the end); answers that arrive without a box are still counted. An
// open box does not keep the program running once the user closed the main window.
class BatchProgress
{
public:
    BatchProgress();
    ~BatchProgress();
    BatchProgress(const BatchProgress &) = delete;
    BatchProgress &operator=(const BatchProgress &) = delete;

    // A new batch of total answers; nothing counted yet.
    void reset(int total);
    int done() const;
    int total() const;
    bool isComplete() const;

    // Creates the box unless one is open (its "Cancel" runs onCancel), then sets its range to
    // the batch and its value to 0. The box stays hidden until the first answer.
    void openBox(const QString &title, const QString &cancelText, const std::function<void()> &onCancel);
    TMessageBox *box() const;

    // Counts one answer and shows message, the count and "done/total" in the box.
    void count(const QString &message);
    // Shows message in the box without counting.
    void showMessage(const QString &message);

    // Closes the box delayMs from now (if it is still open then), so the last answer can be
    // read, and then runs then. Returns at once, no event loop runs inside it: what has to
    // follow the close goes in then. A later closeBox or openBox ends a pending close at once
    // (box closed, then run); destroying the BatchProgress drops it.
    void closeBox(int delayMs, const std::function<void()> &then = {});

private:
    class BatchProgressImpl;
    std::unique_ptr<BatchProgressImpl> m_impl;
};
