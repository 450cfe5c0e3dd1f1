#pragma once

// Every entry point from Qt (slot, event handler, timer) runs its action through guard(): an
// exception must never unwind through the event loop. The silent abort ends the action quietly;
// any other exception becomes an error dialog with its message.

#include <QObject>
#include <cstddef>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace host {

// Runs action; answers true when it ran to its end, false when an exception ended it.
bool guard(const std::function<void()>& action);

namespace detail {

template <std::size_t N, typename F, typename Tuple> constexpr bool invocableWithFirst() {
    return []<std::size_t... I>(std::index_sequence<I...>) {
        return std::is_invocable_v<F&, std::tuple_element_t<I, Tuple>...>;
    }
    (std::make_index_sequence<N>{});
}

// Calls f with as many leading signal arguments as it takes, as a Qt slot would be called.
template <std::size_t N, typename F, typename... A> void callWithLeading(F& f, A&&... a) {
    using Args = std::tuple<A&&...>;
    if constexpr (invocableWithFirst<N, F, Args>()) {
        Args args(std::forward<A>(a)...);
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            std::invoke(f, std::get<I>(std::move(args))...);
        }
        (std::make_index_sequence<N>{});
    } else {
        static_assert(N > 0, "the slot takes arguments the signal does not give");
        if constexpr (N > 0)
            callWithLeading<N - 1>(f, std::forward<A>(a)...);
    }
}

} // namespace detail

// connect() whose slot runs inside guard(); context ends the connection when destroyed.
template <typename Sender, typename Signal, typename Slot>
QMetaObject::Connection connectGuarded(const Sender* sender, Signal signal, const QObject* context,
                                       Slot slot) {
    return QObject::connect(sender, signal, context,
                            [slot = std::move(slot)](auto&&... args) mutable {
                                guard([&] {
                                    detail::callWithLeading<sizeof...(args)>(
                                        slot, std::forward<decltype(args)>(args)...);
                                });
                            });
}

// The same with a member function of receiver as the slot (the screens' named handlers).
template <typename Sender, typename Signal, typename Receiver, typename R, typename... P>
QMetaObject::Connection connectGuarded(const Sender* sender, Signal signal, Receiver* receiver,
                                       R (Receiver::*handler)(P...)) {
    return connectGuarded(sender, signal, static_cast<const QObject*>(receiver),
                          std::bind_front(handler, receiver));
}

} // namespace host
