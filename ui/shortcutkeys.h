#pragma once

class QKeyEvent;

// The keys every part of the editing screen answers the same way: Space toggles playback and
// Ctrl+O opens the add-files dialog, both through the UI event bus.
class ShortcutKeys
{
public:
    // Sends the key's event and returns true when the key is one of the two; false leaves the
    // key to the caller.
    static bool handle(const QKeyEvent *event);
};
