// The one shared instance of a service, which a test may replace with a double of its own:
//
//     Service &Service::instance() { return SharedInstance<Service>::get(); }
//     void Service::setInstance(Service *double_) { SharedInstance<Service>::setDouble(double_); }
//
// While a double is set, get() returns it and the shared instance is not made; setting nullptr
// brings the shared one back. The double stays the test's: nothing here deletes it. The shared
// instance is made on the first get() without a double, once, even when two threads ask at once
// (a function-local static). The double is a plain pointer: a test sets it while no other thread
// uses the service.
#pragma once

template <typename T>
class SharedInstance
{
public:
    // The shared instance is a function-local static, destroyed when the process exits. A class
    // whose default constructor is not public declares `friend class SharedInstance<T>;`.
    static T &get()
    {
        if (s_double)
            return *s_double;
        static T shared;
        return shared;
    }

    // For a service that must never be destroyed (one whose members must not outlive the
    // application object, or that waits for its own work on quit): the shared instance is the
    // one make() returns, made once and kept for the whole process.
    static T &getNeverDestroyed(T *(*make)())
    {
        if (s_double)
            return *s_double;
        static T *const shared = make();
        return *shared;
    }

    static void setDouble(T *double_) { s_double = double_; }

private:
    static inline T *s_double = nullptr;
};
