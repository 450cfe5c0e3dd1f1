#pragma once

// What each built remote method answers, so a client knows how to read a result without reading
// the server: a packet in one of the contract's layouts, or a value of one kind. A planned method
// has no entry; it answers ErrorCode::NotImplemented until it is built.

#include <span>
#include <string_view>

namespace nfe::contract {

struct MethodAnswer {
    std::string_view module;
    std::string_view method;
    std::string_view layout; // a packet answer: the name of its layout in layouts::allLayouts()
    std::string_view result; // a value in words, from its kind letter; a packet's rows, if said
};

std::span<const MethodAnswer> allAnswers();

// The answer of a module's method; null when the contract describes none (a planned method).
const MethodAnswer* findAnswer(std::string_view module, std::string_view method);

} // namespace nfe::contract
