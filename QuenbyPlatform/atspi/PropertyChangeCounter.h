#pragma once

// Property changes apart from libatspi, on a connection of their own.
//
// libatspi subscribes to every property change of every application for its
// cache, and an editor's scroll bar announces a new value about sixty times a
// second while its view scrolls: each one woke this thread and went through
// libatspi, for an element nothing follows. What libatspi keeps (names,
// descriptions, parents; roles are listened to) still reaches it, values only
// those of registered elements. Every property change is still counted into
// its process's event count, so that a count that did not move still means
// nothing changed: read at most once a second.
//
// Both calls run on the AT-SPI thread only.

#include <string>

namespace quenby::platform::atspi {

// Takes libatspi's property-change subscriptions over, once listening to
// every kind of event; anything short of the whole leaves them as they are.
void countPropertyChangesApart();

// One more (+1) or one fewer (-1) registration of the element or application
// `key` for value changes, which reach libatspi only while one stands.
void followValueChanges(const std::string& key, int delta);

}  // namespace quenby::platform::atspi
