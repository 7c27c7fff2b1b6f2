// Finding the object that handles a command: the receiver or the nearest of its ancestors (a
// widget's parent widgets up to its window) whose class declares a method of that name (a slot
// or an invokable method).
#pragma once

class QObject;

namespace ResponderSelectorSearching {

// nullptr when no object on the way up declares the method.
QObject *upperResponderWithSelector(QObject *receiver, const char *methodName);

}  // namespace ResponderSelectorSearching
