#pragma once

// The AT-SPI events this process listens to, and what handling them keeps
// current: the keyboard focus (of the desktop and of each process), each
// process's event count and focus context changes, the pings of a process
// that speaks again, and deliveries to the observers of the event's process.
// Events are handled on the AT-SPI thread only, once the call that was
// waiting when they arrived has returned.

namespace quenby::platform::atspi {

// Registers the listeners on the AT-SPI thread; focus always, the rest once an
// observer exists (each listened type makes every application send it).
void ensureListening(bool notifications);

}  // namespace quenby::platform::atspi
