/*
 * Releases and moves the element model of one message. Command elements are freed depth first,
 * children before their owner, and a move leaves the source with no header and no commands, so the
 * moved elements are freed only by the target.
 */
#include "platform/smllib/sml_message.h"

#include <utility>

namespace {

void freeCommands(std::vector<SmlCommand>& commands) {
    for (SmlCommand& command : commands) {
        freeCommands(command.children);
        smlFreeProtoElement(command.element);
        command.element = nullptr;
    }
    commands.clear();
}

}  // namespace

SmlMessage::~SmlMessage() {
    clear();
}

SmlMessage::SmlMessage(SmlMessage&& other) noexcept
    : header(std::exchange(other.header, nullptr)), body(std::move(other.body)), final(other.final) {
    // Clearing here makes the moved-from body surely empty, so its destructor frees nothing that
    // now belongs to this message.
    other.body.clear();
}

SmlMessage& SmlMessage::operator=(SmlMessage&& other) noexcept {
    if (this != &other) {
        clear();
        header = std::exchange(other.header, nullptr);
        body = std::move(other.body);
        other.body.clear();
        final = other.final;
    }
    return *this;
}

void SmlMessage::clear() {
    smlFreeSyncHdr(header);
    header = nullptr;
    freeCommands(body);
    final = false;
}

SmlCommand& SmlMessage::add(SmlProtoElement_t type, void* element, SmlCommand* into) {
    std::vector<SmlCommand>& list = into != nullptr ? into->children : body;
    list.push_back(SmlCommand{type, element, {}});
    return list.back();
}
