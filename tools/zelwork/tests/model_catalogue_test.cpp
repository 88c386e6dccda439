// The model catalogue file: sections per model, NAME=VALUE attributes, clear errors.
#include "tools/zelwork/model_catalogue.h"

#include <gtest/gtest.h>

namespace {

using zelwork::ModelCatalogue;

TEST(ModelCatalogueTest, ReadsModelsAndTheirAttributes) {
    ModelCatalogue c;
    // The text mixes a comment line, CRLF and LF endings, spaces around '=' and a blank line. The
    // assertions show that spaces inside a name are kept ("Supply ModeChange") while those around
    // '=' are dropped.
    ASSERT_TRUE(ModelCatalogue::Parse("# phones\n[ZX-1/B]\nApproval = true\r\nSupply ModeChange=false\n\n"
                                      "[Other]\nDCAProgID=ZELDCADU.Phone;Other\n",
                                      &c)
                    .ok());
    ASSERT_NE(c.Find("ZX-1/B"), nullptr);
    EXPECT_EQ(c.Find("ZX-1/B")->at("Approval"), "true");
    EXPECT_EQ(c.Find("ZX-1/B")->at("Supply ModeChange"), "false");
    EXPECT_EQ(c.Find("Other")->at("DCAProgID"), "ZELDCADU.Phone;Other");
    // Find matches whole names with case, so a prefix of "ZX-1/B" or a lowercase spelling finds
    // nothing.
    EXPECT_EQ(c.Find("ZX-1"), nullptr);  // names are exact
    EXPECT_EQ(c.Find("zx-1/b"), nullptr);
}

TEST(ModelCatalogueTest, RefusesLinesItCannotPlace) {
    // An attribute before any section, a line without '=', and an empty name each fail Parse, and
    // every reason has to mention a line.
    const char* bad[] = {"Approval=true\n", "[ZX-1]\njust words\n", "[ZX-1]\n=true\n"};
    for (const char* text : bad) {
        ModelCatalogue c;
        const platform::Status s = ModelCatalogue::Parse(text, &c);
        EXPECT_FALSE(s.ok()) << text;
        EXPECT_NE(s.reason().find("line"), std::string::npos) << s.reason();
    }
}

TEST(ModelCatalogueTest, TheDefaultApprovesTheSimulatedPhone) {
    const ModelCatalogue c = ModelCatalogue::Default();
    ASSERT_NE(c.Find(ModelCatalogue::kSimulatedModel), nullptr);
    EXPECT_EQ(c.Find(ModelCatalogue::kSimulatedModel)->at("Approval"), "true");
    // The DCAProgID only has to contain "ZELDCADU", not equal a fixed string.
    EXPECT_NE(c.Find(ModelCatalogue::kSimulatedModel)->at("DCAProgID").find("ZELDCADU"), std::string::npos);
}

}  // namespace
