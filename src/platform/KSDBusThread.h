// Qt serves every D-Bus connection of a process on one thread of its own, which it ends only as
// its library unloads: after main has returned and the application object is gone, although that
// thread's event loop reads the application object and delivers events until then. The program
// ends it with the application object instead, once every routine registered after it has run
// (they run in the reverse order of registration), so that what stops the program's other
// threads may still use the bus.
#pragma once

class QDBusConnection;

namespace KSDBusThread {

// Ends Qt's D-Bus thread as the application object goes. Called before any routine that may
// still use the bus is registered with qAddPostRoutine; once is enough, again is harmless.
void endWithApplication();

// Names that thread by one of its connections: one that is not connected has no objects there
// and names nothing.
void track(const QDBusConnection &connection);

}  // namespace KSDBusThread
