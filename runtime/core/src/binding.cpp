// Binding a form's handlers to its controls and events by name, checked at start.
#include <algorithm>
#include <cstdio>

#include "velmora/core/binding.hpp"
#include "velmora/description/codec.hpp"
#include "velmora/description/schema.hpp"

namespace velmora::core {
namespace {

// Pairs an event's name, as a handler entry spells it, with the runtime's Event value; events_of
// lists these per class and Bind searches them by name.
struct EventName {
    std::string_view name;
    Event event;
};

// The events this runtime raises, by class. A handler for any other event would never
// run, so binding refuses it.
std::span<const EventName> events_of(desc::ClassCode klass) {
    // The arrays are static, so the span returned by events_of still points at live data after the
    // call returns.
    static constexpr EventName form[] = {{"Load", Event::Load}};
    static constexpr EventName button[] = {{"Click", Event::Click}};
    switch (klass) {
        case desc::ClassCode::Form: return form;
        case desc::ClassCode::CommandButton: return button;
        // Any class not listed here gets an empty span, so Bind refuses every handler on a control
        // of that class.
        default: return {};
    }
}

// Falls back to "class N", with the numeric code, when find_class knows no entry, so the error
// message still names the class.
std::string class_name(desc::ClassCode klass) {
    const desc::ClassEntry* entry = desc::find_class(static_cast<std::uint8_t>(klass));
    return entry ? std::string(entry->name) : "class " + std::to_string(static_cast<int>(klass));
}

}  // namespace

// Linear search that returns the first match; Bind refuses duplicate (control, event) pairs, so at
// most one can match. The pointer refers into handlers_ and is valid only while this BoundForm
// lives.
const BoundHandler* BoundForm::find(std::size_t control, Event event) const {
    for (const BoundHandler& h : handlers_)
        if (h.control == control && h.event == event) return &h;
    return nullptr;
}

// First checks that the description belongs to this form, by name and then by identifier. Then it
// resolves each handler entry to a control index and an event, and stops at the first entry that
// does not fit. Index 0 stands for the form itself, and children count from 1 in description
// order.
BoundForm Bind(const desc::Description& d, const rt::FormDescription& form) {
    if (d.form.name != form.name)
        throw BindError("the window description is of \"" + d.form.name + "\", not of \"" +
                        std::string(form.name) + "\"");
    // The identifier bytes are compared from the start of each, byte for byte.
    if (!std::equal(d.form_id.bytes.begin(), d.form_id.bytes.end(), form.id.begin()))
        throw BindError("the window description's form identifier " + desc::guid_text(d.form_id) +
                        " is not " + std::string(form.name) + "'s " +
                        desc::guid_text(desc::Guid{form.id}));

    std::vector<BoundHandler> bound;
    for (const rt::HandlerEntry& e : form.handlers) {
        // For example, "Command1" and "Click" give "Command1_Click", the name used in errors and
        // later in untrapped-error reports.
        std::string name = std::string(e.control) + "_" + std::string(e.event);
        if (!e.handler) throw BindError("the handler " + name + " is missing");

        std::size_t index = 0;
        desc::ClassCode klass = desc::ClassCode::Form;
        // "Form" names the form itself, whatever the form is called, and keeps index 0 and the
        // Form class.
        if (e.control != "Form") {
            auto child = std::find_if(d.children.begin(), d.children.end(),
                                      [&](const desc::Record& r) { return r.name == e.control; });
            if (child == d.children.end())
                throw BindError("the handler " + name + " has no control: " + d.form.name +
                                " has no \"" + std::string(e.control) + "\"");
            // The offset is shifted by one because index 0 is taken by the form. For example, the
            // second child listed gets index 2.
            index = static_cast<std::size_t>(child - d.children.begin()) + 1;
            klass = child->klass;
        }
        auto events = events_of(klass);
        auto ev = std::find_if(events.begin(), events.end(),
                               [&](const EventName& n) { return n.name == e.event; });
        if (ev == events.end())
            throw BindError("the handler " + name + " has no event: a " + class_name(klass) +
                            " raises no \"" + std::string(e.event) + "\"");
        // Duplicates are judged by control index and event alone, so two entries for the same pair
        // are refused even when their handlers differ.
        if (std::any_of(bound.begin(), bound.end(), [&](const BoundHandler& b) {
                return b.control == index && b.event == ev->event;
            }))
            throw BindError("the handler " + name + " is given twice");
        // The name is moved only here, after every error message that could use it has been built.
        bound.push_back({index, ev->event, e.handler, std::move(name)});
    }
    return BoundForm(std::move(bound));
}

// Turns a read failure and a bind failure into StartError messages that name the form. Binding
// runs only on a description that was read whole.
ReadyForm ReadAndBind(const rt::FormDescription& form) {
    const std::string name(form.name);
    desc::Description description;
    try {
        description = desc::read(form.block);
    } catch (const desc::ReadError& e) {
        throw StartError("the window description of " + name + " is damaged: " + e.what());
    }
    try {
        BoundForm bound = Bind(description, form);
        return ReadyForm{std::move(description), std::move(bound)};
    } catch (const BindError& e) {
        throw StartError(name + "'s code does not fit its window description: " + e.what());
    }
}

}  // namespace velmora::core
