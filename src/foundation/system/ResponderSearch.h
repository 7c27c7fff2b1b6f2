// Finding the object that handles a command by the name of its method: the receiver, or the
// nearest of the objects above it (a widget's parent widgets up to its window, and whatever
// QObject parents the window has) whose class declares a method of that name: a slot, a signal or
// a Q_INVOKABLE method, which is what Qt can call by name.
#pragma once

class QObject;

namespace ResponderSearch {

// nullptr for no receiver, an empty name, or when no object on the way up declares the method.
QObject *upperResponder(QObject *receiver, const char *method);

}  // namespace ResponderSearch
