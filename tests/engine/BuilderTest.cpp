#include "EngineWorld.h"

#include <random>
#include <vector>

TEST(Builder, RatingWeightTable) {
    const std::pair<int, uint32_t> cases[] = {
        {-32768, 1},    {-20001, 1},    {-20000, 2},   {-10001, 11}, {-10000, 13},
        {-4501, 40},    {-4500, 41},    {-2001, 290},  {-2000, 292}, {0, 2292},
        {19999, 22291}, {20000, 22292}, {32767, 22292}};
    for (auto [r, w] : cases) {
        EXPECT_EQ(ratingWeight(static_cast<int16_t>(r)), w) << r;
    }
    uint32_t last = 0;
    for (int r = -32768; r <= 32767; ++r) {
        const uint32_t w = ratingWeight(static_cast<int16_t>(r));
        ASSERT_GE(w, last) << r;
        last = w;
    }
}

TEST(Builder, ScoreIsSinglePrecisionAndSquaresAbove60000) {
    // Each quotient rounded once to the nearest single: weight / (count + 50) up to a count of
    // 60000, weight squared above it (weights 2292 at rating 0, 2392 at 100, 22292 from 20000).
    struct Case {
        int rating;
        uint32_t count;
        float score;
        const char* quotient;
    };
    const Case cases[] = {
        {0, 0, 0x1.6eb852p+5f, "2292 / 50 = 45.84"},
        {100, 0, 0x1.7eb852p+5f, "2392 / 50 = 47.84"},
        {0, 1000, 0x1.1767dcp+1f, "2292 / 1050"},
        {0, 60000, 0x1.38ac8p-5f, "2292 / 60050"},
        {0, 60001, 0x1.5deb9p+6f, "2292^2 / 60051"},
        {20000, 70000, 0x1.bb5facp+12f, "22292^2 / 70050"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(Builder::childScore(static_cast<int16_t>(k.rating), k.count), k.score)
            << k.quotient;
    }
}

class Selection : public ::testing::Test {
protected:
    void SetUp() override {
        g->listChildren();
        ASSERT_EQ(g->childCount, 2);
        low = g->childNodes[0];
        high = g->childNodes[1];
    }
    void set(Node* n, int rating, uint32_t count) {
        n->rating = static_cast<int16_t>(rating);
        n->count = count;
    }
    EngineRig g;
    Node* low = nullptr;  // cell 113
    Node* high = nullptr; // cell 128
};

TEST_F(Selection, PrefersGoodAndLittleExploredChildren) {
    set(low, 0, 0);
    set(high, 100, 0);
    EXPECT_EQ(g->selectChild(), 1);
    set(high, 0, 1000);
    EXPECT_EQ(g->selectChild(), 0);
    set(high, 0, 0);
    EXPECT_EQ(g->selectChild(), 0) << "equal scores: the lowest cell";
}

TEST_F(Selection, DecidedChildrenAreNeverEntered) {
    struct Case {
        int rating;
        bool enterable;
    };
    for (const Case& k : {Case{32299, true}, Case{-32299, true}, Case{32300, false},
                          Case{-32300, false}, Case{32600, false}}) {
        set(low, k.rating, 0);
        set(high, -32600, 0);
        EXPECT_EQ(g->selectChild(), k.enterable ? 0 : -1) << k.rating;
    }
}

TEST(Builder, StepLeavesThePositionAsItWas) {
    EngineRig g;
    ASSERT_TRUE(g->playClicked(113));
    const std::vector<uint8_t> board(g->board, g->board + CellCount);
    for (int i = 0; i < 300; ++i) {
        g->growStep();
        ASSERT_EQ(g->plyCount, 2);
        ASSERT_EQ(std::vector<uint8_t>(g->board, g->board + CellCount), board);
    }
    EXPECT_GT(g->maxPlyReached, 4);
    EXPECT_EQ(g->rootNode()->count + 0, g.tables.table.nodeCount() - 1);
}

TEST(Builder, NothingToEnterAtTheStartRepairsItsRating) {
    EngineRig g;
    g->listChildren();
    for (int i = 0; i < g->childCount; ++i) {
        g->childNodes[i]->rating = 32600;
    }
    g->rootNode()->rating = 0;
    g->growStep();
    EXPECT_EQ(g->plyCount, 1);
    EXPECT_STREQ(g.tables.log.message, "builder fallback");
    EXPECT_EQ(g->rootNode()->rating + 0, -32600);
    EXPECT_EQ(g->rootNode()->candidateCount, 2) << "the start keeps its candidates";
}

TEST(Builder, NothingToEnterBelowTheStartFallsBack) {
    EngineRig g;
    ASSERT_TRUE(g->playCell(113));
    Node* a = g->topNode();
    ASSERT_TRUE(g->expand());
    const uint8_t candidates = a->candidateCount;
    ASSERT_GT(candidates, 0);
    g->listChildren();
    for (int i = 0; i < g->childCount; ++i) {
        g->childNodes[i]->rating = 32600; // every reply wins: nothing to enter below a
    }
    g->undoMove();
    g->listChildren();
    ASSERT_EQ(g->childNodes[0], a);
    g->childNodes[1]->rating = -32600; // the other root child is closed too
    a->rating = 0;

    g->growStep();
    EXPECT_STREQ(g.tables.log.message, "builder fallback");
    EXPECT_EQ(g->plyCount, 1);
    // a fell back until its candidate count wrapped to 0, then was expanded afresh.
    EXPECT_EQ(a->candidateCount, candidates);
    EXPECT_EQ(a->count + 0, static_cast<uint32_t>(candidates));
}

TEST(Builder, WalkStopsAtPly224AndExpandsThere) {
    EngineRig g;
    for (int c = 0; g->plyCount < 223; ++c) {
        if (g->board[c] <= Candidate && c != 223 && c != 224) {
            forceMove(*g, g.tables, static_cast<CellIndex>(c));
        }
    }
    ASSERT_EQ(g->board[223], Candidate);
    ASSERT_EQ(g->board[224], Candidate);
    Node* top = g->topNode();
    top->rating = 0;
    ASSERT_TRUE(g->expand());
    g->listChildren();
    ASSERT_EQ(g->childCount, 2);
    for (int i = 0; i < 2; ++i) {
        Node* child = g->childNodes[i];
        child->rating = 0;
        g->pushMove(g->childCells[i], child);
        ASSERT_TRUE(g->expand());
        ASSERT_NE(child->candidateCount, 0) << "expanded before the step";
        g->undoMove();
    }
    g->maxPlyReached = 0;
    g->growStep();
    EXPECT_EQ(g->maxPlyReached, 224);
    EXPECT_EQ(g->plyCount, 223);
}
