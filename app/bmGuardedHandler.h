// bmGuardedHandler: runs an event handler's body so that no exception leaves it: a program error goes to the error
// display.
#pragma once

#include <cstddef>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

// Runs `fn`; a BmException gets `sStep` and `sClass` added to its call path and is shown
// through DisplayBasisException, a standard exception is shown with its text the same way,
// and anything else as an unknown error. False when something was shown. Qt does not let
// an exception leave a slot, so every handler that can raise runs through this.
bool RunGuarded(const char* sStep, const char* sClass, const std::function<void()>& fn);

namespace bmGuardedDetail {

template <class F, class Tuple, std::size_t... I>
constexpr bool InvocableWithFirst(std::index_sequence<I...>)
{
    return std::is_invocable_v<F&, std::tuple_element_t<I, Tuple>...>;
}

// Calls `f` with as many of the signal's first arguments as it takes, as a slot is called.
template <std::size_t N, class F, class Tuple>
void CallWithFirst(F& f, Tuple& args)
{
    if constexpr (InvocableWithFirst<F, Tuple>(std::make_index_sequence<N>{})) {
        [&]<std::size_t... I>(std::index_sequence<I...>) { f(std::get<I>(args)...); }
        (std::make_index_sequence<N>{});
    } else {
        static_assert(N > 0, "the handler takes none of the signal's arguments");
        if constexpr (N > 0) CallWithFirst<N - 1>(f, args);
    }
}

} // namespace bmGuardedDetail

// A slot for connect(): the handler `fn` run through RunGuarded with as many of the signal's
// arguments as it takes.
template <class F>
auto Guarded(const char* sStep, const char* sClass, F fn)
{
    return [sStep, sClass, fn = std::move(fn)](auto&&... args) mutable {
        auto tuple = std::forward_as_tuple(std::forward<decltype(args)>(args)...);
        (void)RunGuarded(sStep, sClass, [&] { bmGuardedDetail::CallWithFirst<sizeof...(args)>(fn, tuple); });
    };
}
