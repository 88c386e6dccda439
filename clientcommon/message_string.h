// CMessageString: one text that a worker thread hands to a window by pointer in a window
// message (the downloader's completion and failure texts). The receiver copies the text while
// handling the message; the worker destroys the object when the send returns.
//
// CMessageStringManager keeps a list of every live CMessageString, so texts that were never
// released are freed once when the program ends (the manager's destruction), never twice.
//
// Threads: any thread may create and destroy message strings; the list is guarded.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace clientcommon {

class CMessageString;

class CMessageStringManager {
public:
    CMessageStringManager() = default;
    // Deletes every listed message string through its virtual destructor, once.
    virtual ~CMessageStringManager();
    CMessageStringManager(const CMessageStringManager&) = delete;
    CMessageStringManager& operator=(const CMessageStringManager&) = delete;

    // The program's manager (destroyed at program end).
    static CMessageStringManager& Instance();

    size_t size() const;
    bool contains(const CMessageString* s) const;

private:
    friend class CMessageString;
    void add(CMessageString* s);
    void remove(CMessageString* s);

    mutable std::mutex m_mutex;
    std::vector<CMessageString*> m_list;
    bool m_clearing = false;
};

class CMessageString {
public:
    // Lists the object with `manager` (the program's, unless a test gives its own; the manager
    // must outlive every object it lists or end the program).
    explicit CMessageString(std::string_view text = {},
                            CMessageStringManager& manager = CMessageStringManager::Instance());
    // Unlists the object, unless its manager is deleting it.
    virtual ~CMessageString();
    CMessageString(const CMessageString&) = delete;
    CMessageString& operator=(const CMessageString&) = delete;

    const std::string& text() const { return m_text; }
    void setText(std::string_view text) { m_text = text; }

private:
    CMessageStringManager& m_manager;
    std::string m_text;
};

}  // namespace clientcommon
