#include "scene/pooled_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

TEST(PooledText, EqualTextsShareOneCopyThatOutlivesThePoolsGrowth) {
    PooledText a = std::string("Visible");
    const PooledText b = "Visible";
    EXPECT_EQ(a.c_str(), b.c_str());
    EXPECT_EQ(a, b);
    const char* kept = a.c_str();
    // Many new texts make the pool grow; the texts already handed out stay where they are.
    std::vector<PooledText> more;
    for (int i = 0; i < 20000; ++i)
        more.emplace_back("text " + std::to_string(i));
    EXPECT_EQ(a.c_str(), kept);
    EXPECT_STREQ(kept, "Visible");
    EXPECT_EQ(more[12345], "text 12345");

    a = "Shadow";
    EXPECT_EQ(a, "Shadow");
    EXPECT_EQ(b, "Visible");
    EXPECT_NE(a, b);
    EXPECT_TRUE(PooledText().empty());
    EXPECT_EQ(PooledText(std::string("a\0b", 3)).size(), 3u);  // texts are byte strings
}

TEST(PooledText, ATextLeavesThePoolWithItsLastHolder) {
    const size_t before = PooledText::PoolSize();
    {
        auto first = std::make_unique<PooledText>("only here");
        PooledText copy = *first;
        PooledText moved = std::move(copy);
        EXPECT_EQ(PooledText::PoolSize(), before + 1);
        first.reset();
        EXPECT_EQ(moved, "only here");  // still held
        moved = moved.str();            // assigned its own text: kept
        EXPECT_EQ(moved, "only here");
    }
    EXPECT_EQ(PooledText::PoolSize(), before);
}
