/*
 * Checks the folder object's writer and parser: fixed element order, escaping, the 1024-byte
 * limit, and how attributes and extensions are read back. Records are owned by FolderPtr. create
 * maps a failed write to "#" and its code.
 */
#include "mailstore/objects/folder_object.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/common/xml_parser.h"

namespace {

struct FolderDeleter {
    void operator()(dataobj_folder_s* f) const { folderobjFree(f); }
};
using FolderPtr = std::unique_ptr<dataobj_folder_s, FolderDeleter>;

std::string text(const dataobj_pcdata_s* value) {
    return value == nullptr ? "<null>" : std::string(value->content, static_cast<size_t>(value->length));
}

std::string create(const dataobj_folder_s* folder) {
    char* doc = nullptr;
    size_t size = 0;
    const int rc = folderobjCreate(folder, &doc, &size);
    if (rc != 0) {
        EXPECT_EQ(doc, nullptr);
        return "#" + std::to_string(rc);
    }
    std::string out(doc, size);
    std::free(doc);
    return out;
}

// Builds a record with only the name, the one value the writer requires.
FolderPtr named(const std::string& name) {
    FolderPtr folder(folderobjAlloc());
    folder->name = dataobjString2Pcdata(name.c_str());
    return folder;
}

TEST(FolderObject, SentFolderEscapesItsName) {
    auto folder = named("Bills & <Receipts>");
    folder->role = dataobjString2Pcdata("Application");
    // Only non-null values are written, and "&", "<" and ">" in the name become entities.
    EXPECT_EQ(create(folder.get()),
              "<Folder><name>Bills &amp; &lt;Receipts&gt;</name><role>Application</role></Folder>");
}

TEST(FolderObject, EveryElementInItsOrder) {
    auto folder = named("N");
    folder->created = dataobjString2Pcdata("C");
    folder->modified = dataobjString2Pcdata("M");
    folder->accessed = dataobjString2Pcdata("A");
    folder->role = dataobjString2Pcdata("R");
    // calloc leaves every value of the attribute record and the extension entry null, so only the
    // ones set here are written. folderobjFree releases them with the record.
    folder->attributes = static_cast<dataobj_folder_attributes_s*>(std::calloc(1, sizeof(dataobj_folder_attributes_s)));
    folder->attributes->x = dataobjString2Pcdata("false");
    folder->attributes->h = dataobjString2Pcdata("true");
    folder->attributes->a = dataobjString2Pcdata("false");
    folder->ext = static_cast<dataobj_ext_s*>(std::calloc(1, sizeof(dataobj_ext_s)));
    folder->ext->xnam = dataobjString2Pcdata("X-A");
    folder->ext->xval = dataobjString2Pcdata("1");
    // The order is fixed: name, accessed, created, modified, role, the attributes in letter order,
    // then Ext, whatever order the fields were set in.
    EXPECT_EQ(create(folder.get()),
              "<Folder><name>N</name><accessed>A</accessed><created>C</created><modified>M</modified>"
              "<role>R</role><attributes><a>false</a><h>true</h><x>false</x></attributes>"
              "<Ext><XNam>X-A</XNam><XVal>1</XVal></Ext></Folder>");
}

TEST(FolderObject, WriterFailures) {
    FolderPtr none(folderobjAlloc());
    EXPECT_EQ(create(none.get()), "#" + std::to_string(0x4502));
    EXPECT_EQ(create(named("").get()), "#" + std::to_string(0x4502));

    // "<Folder><name>" + name + "</name></Folder>" is 30 bytes around the name; with the zero
    // byte the buffer holds exactly 1024.
    EXPECT_EQ(create(named(std::string(993, 'n')).get()).size(), 1023u);
    // The returned size leaves out the zero byte, so 993 + 30 = 1023 fits, while 994 would need
    // 1025 bytes.
    EXPECT_EQ(create(named(std::string(994, 'n')).get()), "#" + std::to_string(0x4501));
    // The 300 "&" become 1500 bytes of "&amp;", so the limit applies to the escaped text.
    EXPECT_EQ(create(named(std::string(300, '&')).get()), "#" + std::to_string(0x4501)) << "escaping counts";
}

TEST(FolderObject, Parses) {
    const std::string doc =
        "<Folder><name>Inbox &amp; more</name><role>Application</role><created>C</created>"
        "<h>outside</h><attributes><h>true</h><w>false</w><junk><s>deep</s></junk></attributes>"
        "<Ext><XNam>n</XNam><XVal>v</XVal></Ext><Ext><XVal>only</XVal></Ext></Folder>";
    dataobj_folder_s* raw = nullptr;
    // "&amp;" in the name is decoded. An <h> before attributes is ignored, while <s> counts even
    // when nested in an unknown element inside attributes. An Ext with only XVal gives an entry
    // with a null name.
    ASSERT_EQ(folderobjParse(doc.data(), doc.size(), &raw), 0);
    FolderPtr folder(raw);
    EXPECT_EQ(text(folder->name), "Inbox & more");
    EXPECT_EQ(text(folder->role), "Application");
    EXPECT_EQ(text(folder->created), "C");
    ASSERT_NE(folder->attributes, nullptr);
    EXPECT_EQ(text(folder->attributes->h), "true") << "the outside <h> is ignored";
    EXPECT_EQ(text(folder->attributes->w), "false");
    EXPECT_EQ(text(folder->attributes->s), "deep");
    ASSERT_NE(folder->ext, nullptr);
    EXPECT_EQ(text(folder->ext->xnam), "n");
    ASSERT_NE(folder->ext->next, nullptr);
    EXPECT_EQ(folder->ext->next->xnam, nullptr);
    EXPECT_EQ(text(folder->ext->next->xval), "only");

    const std::string outside = "<Folder><name>x</name><h>true</h></Folder>";
    ASSERT_EQ(folderobjParse(outside.data(), outside.size(), &raw), 0);
    FolderPtr noAttributes(raw);
    // An attribute element alone never creates the attribute record.
    EXPECT_EQ(noAttributes->attributes, nullptr);

    const std::string bad = "<Folder><name>x</Folder>";
    // On failure raw is overwritten with null; the earlier record stays owned by noAttributes.
    EXPECT_EQ(folderobjParse(bad.data(), bad.size(), &raw), XML_PARSER_ERR_SYNTAX);
    EXPECT_EQ(raw, nullptr);
}

}  // namespace
