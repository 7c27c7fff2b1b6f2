// Lets go of large containers over the next turns of the main thread's event loop, a few
// milliseconds' worth at a time, instead of all at once. Freeing a million rows of an outline
// (a shared pointer each, and the vectors that hold them), an index of as many entries or a
// million copied texts stops the window for a tenth of a second or more; given here, the same
// work is spread over turns between which the window paints and takes keys.
//
// release() takes any movable object over. A list (anything with size() and pop_back(): QList,
// QStringList, std::vector, also of lists) is shortened from the back, one part per turn; anything
// else is destroyed whole. A QList shared with another holder is let go at once (that only drops a
// reference).
//
// What the objects hold is destroyed on the main thread, in the order given: item destructors that
// run because an object held an item's last reference run there too. Called from another thread,
// or without a QCoreApplication, release() destroys the object at once, where it is. Everything
// still waiting is destroyed when the application is about to quit and, at the latest, while it is
// being destroyed; flush() destroys it at once (tests, shutdown).
#pragma once

#include <QtGlobal>

#include <chrono>
#include <memory>
#include <type_traits>
#include <utility>

class KSReleaseQueue
{
public:
    template <typename T>
    static void release(T &&object)
    {
        using Object = std::remove_cvref_t<T>;
        static_assert(!std::is_lvalue_reference_v<T>, "release() takes the object over: pass it with std::move");
        Object taken = std::move(object);
        if constexpr (requires(Object &list) {
                          list.size();
                          list.pop_back();
                      }) {
            if (taken.size() == 0)
                return;
            if constexpr (requires(const Object &list) { list.isDetached(); }) {
                if (!taken.isDetached())
                    return;  // only a reference goes
            }
            enqueue(std::make_unique<ListParcel<Object>>(std::move(taken)));
        } else {
            enqueue(std::make_unique<WholeParcel<Object>>(std::move(taken)));
        }
    }

    // Destroys everything still waiting, now.
    static void flush();
    // Nothing waits.
    static bool isEmpty();

    // The main thread's time spent releasing in one turn (3 ms unless set). At least one part is
    // released in each turn, so with zero a turn releases one part.
    static void setTurnBudget(std::chrono::microseconds budget);

    // What waits: the queue's own (public for its turns, which live in its source file).
    class Parcel
    {
    public:
        virtual ~Parcel() = default;
        // Destroys up to `count` parts; false once nothing is left.
        virtual bool releaseParts(qsizetype count) = 0;
    };

private:
    template <typename List>
    class ListParcel final : public Parcel
    {
    public:
        explicit ListParcel(List &&list)
            : m_list(std::move(list))
        {
        }
        bool releaseParts(qsizetype count) override
        {
            for (; count > 0 && m_list.size() > 0; --count)
                m_list.pop_back();
            return m_list.size() > 0;
        }

    private:
        List m_list;
    };

    template <typename Object>
    class WholeParcel final : public Parcel
    {
    public:
        explicit WholeParcel(Object &&object)
            : m_object(std::move(object))
        {
        }
        // Goes whole with the parcel.
        bool releaseParts(qsizetype) override { return false; }

    private:
        Object m_object;
    };

    // Destroys the parcel at once where it cannot wait.
    static void enqueue(std::unique_ptr<Parcel> parcel);
};
