// Binding a form's handlers to its controls and events by name, at start.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "velmora/description/model.hpp"
#include "velmora/runtime.hpp"

namespace velmora::core {

enum class Event { Load, Click };

struct BoundHandler {
    std::size_t control;  // 0: the form; n: the child with index n
    Event event;
    rt::Handler handler;
    std::string name;  // "Command1_Click", for messages
};

class BoundForm {
public:
    explicit BoundForm(std::vector<BoundHandler> handlers) : handlers_(std::move(handlers)) {}
    // The handler of an event of the form (control 0) or of a child, or null.
    const BoundHandler* find(std::size_t control, Event event) const;
    std::span<const BoundHandler> all() const { return handlers_; }

private:
    std::vector<BoundHandler> handlers_;
};

// The program's form does not fit its description: a build fault.
class BindError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Checks that the description is the form's (name and identifier) and that every
// handler names an existing control and an event that control raises; throws
// BindError naming the first that does not.
BoundForm Bind(const desc::Description& description, const rt::FormDescription& form);

// The form cannot start: its description is damaged, or its code does not fit it.
class StartError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A form's checked description with its handlers bound: what a backend builds from.
struct ReadyForm {
    desc::Description description;
    BoundForm bound;
};

// Reads the form's embedded description and binds its handlers; either fault becomes a
// StartError that names the form, so both backends tell it alike.
ReadyForm ReadAndBind(const rt::FormDescription& form);

}  // namespace velmora::core
