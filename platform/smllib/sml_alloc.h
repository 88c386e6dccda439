// Internal helpers for allocating, releasing and copying the toolkit's C structures.
#pragma once

#include <cstdlib>

#include "platform/smllib/sml_pcdata.h"

namespace smllib {

// Zeroed malloc'd T (the structures are plain C aggregates); null when memory runs out.
template <typename T>
T* allocZeroed() {
    return static_cast<T*>(std::calloc(1, sizeof(T)));
}

// Frees a singly linked list whose nodes own `data`, releasing each with freeData.
template <typename List, typename FreeData>
void freeList(List* list, FreeData freeData) {
    while (list != nullptr) {
        List* next = list->next;
        freeData(list->data);
        std::free(list);
        list = next;
    }
}

// Deep-copies a list with dupData; returns null on failure (partial copy released) or empty
// input. `ok` turns false on failure so a null result can be told from an empty list.
template <typename List, typename DupData, typename FreeData>
List* dupList(const List* list, DupData dupData, FreeData freeData, bool& ok) {
    List* head = nullptr;
    List** tail = &head;
    for (; list != nullptr; list = list->next) {
        List* node = allocZeroed<List>();
        if (node == nullptr) {
            ok = false;
            break;
        }
        *tail = node;
        tail = &node->next;
        if (list->data != nullptr) {
            node->data = dupData(list->data);
            if (node->data == nullptr) {
                ok = false;
                break;
            }
        }
    }
    if (!ok) {
        freeList(head, freeData);
        return nullptr;
    }
    return head;
}

// Copies a PCDATA field; a failure turns ok false.
inline SmlPcdataPtr_t dupField(const SmlPcdata_t* pcdata, bool& ok) {
    if (pcdata == nullptr)
        return nullptr;
    SmlPcdataPtr_t copy = smlPcdataDup(pcdata);
    if (copy == nullptr)
        ok = false;
    return copy;
}

// Copies a pointer field with dup; a failure turns ok false.
template <typename T, typename Dup>
T* dupPtr(const T* value, Dup dup, bool& ok) {
    if (value == nullptr)
        return nullptr;
    T* copy = dup(value);
    if (copy == nullptr)
        ok = false;
    return copy;
}

}  // namespace smllib
