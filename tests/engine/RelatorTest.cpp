#include "EngineWorld.h"

#include <vector>

namespace {

std::vector<int> childCells(const Gameboard& g) {
    return std::vector<int>(g.childCells, g.childCells + g.childCount);
}

} // namespace

TEST(Relator, RingThreeHasTheTwentyFourBorderCellsOfTheCentralSquare) {
    int n = 0;
    for (int c = 0; c < CellCount; ++c) {
        n += Relator::isOnRingThree(static_cast<CellIndex>(c)) ? 1 : 0;
    }
    EXPECT_EQ(n, 24);
    EXPECT_TRUE(Relator::isOnRingThree(64));
    EXPECT_TRUE(Relator::isOnRingThree(67));
    EXPECT_FALSE(Relator::isOnRingThree(52));
    EXPECT_FALSE(Relator::isOnRingThree(112));
}

TEST(Relator, ListsFollowTheOpeningRuleRing) {
    EngineRig g(CentreBarred);
    ASSERT_TRUE(g->playClicked(113));
    ASSERT_EQ(g->plyCount, 2);
    g->listExpandCells();
    const std::vector<int> expand(g->expandCells, g->expandCells + g->expandCount);
    for (int c : expand) {
        EXPECT_TRUE(Relator::isOnRingThree(static_cast<CellIndex>(c))) << c;
        EXPECT_LE(g->board[c], Candidate);
    }
    EXPECT_NE(std::find(expand.begin(), expand.end(), 157), expand.end()) << "an Empty ring cell";
    EXPECT_EQ(std::find(expand.begin(), expand.end(), 67), expand.end()) << "mirror image of 157";
    EXPECT_TRUE(std::is_sorted(expand.begin(), expand.end()));
    g->computerMove();
    g->undoMove();
    g->listChildren();
    const std::vector<int> children = childCells(*g);
    ASSERT_FALSE(children.empty());
    for (int c : children) {
        EXPECT_TRUE(Relator::isOnRingThree(static_cast<CellIndex>(c))) << c;
    }
    EXPECT_TRUE(std::is_sorted(children.begin(), children.end()));
}

TEST(Relator, ListsAreCandidatesInIncreasingOrder) {
    EngineRig g;
    g->listChildren();
    EXPECT_EQ(childCells(*g), (std::vector<int>{113, 128}));
    g->listExpandCells();
    EXPECT_EQ(std::vector<int>(g->expandCells, g->expandCells + g->expandCount),
              (std::vector<int>{113, 128}));
}

TEST(Relator, ParentThroughAWrappedProduct) {
    World w;
    Relator r(&w.primes, &w.table);
    r.logger = &w.log;
    ASSERT_EQ(w.primes.primeFor(10), 2u);
    ASSERT_EQ(w.primes.primeFor(20), 3u);
    Node child{};
    child.hashcodeToMove = 77;
    child.hashcodeMoved = 1;
    child.age = 4;
    EXPECT_EQ(r.findParent(&child, 20), nullptr);
    Node* parent = w.table.findOrCreate(2863311531u, 77, 3).node; // 3 x 2863311531 = 2^33 + 1
    EXPECT_EQ(r.findParent(&child, 20), parent);
}

TEST(Relator, ParentForThePrimeTwoTriesBothRoots) {
    World w;
    Relator r(&w.primes, &w.table);
    r.logger = &w.log;
    ASSERT_EQ(w.primes.primeFor(10), 2u);
    Node child{};
    child.hashcodeToMove = 9;
    child.hashcodeMoved = 10;
    child.age = 6;
    Node* high = w.table.findOrCreate(2147483653u, 9, 5).node;
    const int lookups = w.log.hits + w.log.chainMisses + w.log.bucketMisses;
    EXPECT_EQ(r.findParent(&child, 10), high);
    EXPECT_EQ(w.log.hits + w.log.chainMisses + w.log.bucketMisses, lookups + 2)
        << "5, then 2^31 + 5";
    Node* low = w.table.findOrCreate(5, 9, 5).node;
    EXPECT_EQ(r.findParent(&child, 10), low);
    child.hashcodeMoved = 11;
    EXPECT_EQ(r.findParent(&child, 10), nullptr) << "an odd product has no half";
    EXPECT_EQ(r.findParent(&child, 99), nullptr) << "a cell without a prime";
    EXPECT_STREQ(w.log.message, "unknown prime");
}

TEST(Relator, RecomputeOnlyAddsWhenNothingChangedBelow) {
    EngineRig g;
    Node* root = g->rootNode();
    const uint32_t count = root->count;
    root->rating = 4321;
    EXPECT_FALSE(g->recomputeFromChildren(root, 5, false));
    EXPECT_EQ(root->rating + 0, 4321);
    EXPECT_EQ(root->count + 0, count + 5);
    EXPECT_TRUE(g->recomputeFromChildren(root, 0, false)) << "added 0 always recomputes";
    g->listChildren();
    int best = -32600;
    for (int i = 0; i < g->childCount; ++i) {
        best = std::max<int>(best, g->childNodes[i]->rating);
    }
    EXPECT_EQ(root->rating + 0, -best);
    EXPECT_FALSE(g->recomputeFromChildren(root, 0, true)) << "already agrees";
}

TEST(Relator, RatingJumpStatistics) {
    struct Case {
        uint32_t count;
        int old, now;
        int r10k, r20k, r10kL, r20kL;
    };
    const Case cases[] = {
        {199, 500, 15000, 0, 0, 0, 0},     {200, 500, 15000, 1, 0, 0, 0},
        {10000, 500, 15000, 1, 0, 1, 0},   {200, 15000, 25000, 0, 1, 0, 0},
        {10000, 15000, 25000, 0, 1, 0, 1}, {200, 5000, 25000, 1, 0, 0, 0},
        {200, -500, -15000, 1, 0, 0, 0},   {200, -12000, 25000, 0, 1, 0, 0},
        {200, 9000, -25000, 1, 0, 0, 0},   {200, 25000, 5000, 0, 0, 0, 0},
    };
    for (const Case& k : cases) {
        EngineRig g;
        Node* root = g->rootNode();
        g->listChildren();
        for (int i = 0; i < g->childCount; ++i) {
            g->childNodes[i]->rating = static_cast<int16_t>(-k.now);
        }
        root->rating = static_cast<int16_t>(k.old);
        root->count = k.count;
        EXPECT_TRUE(g->recomputeFromChildren(root, 7, true));
        EXPECT_EQ(root->rating + 0, k.now);
        EXPECT_EQ(root->count + 0, k.count + 7);
        EXPECT_EQ(g.tables.log.reached10000, k.r10k) << k.count << " " << k.old << "->" << k.now;
        EXPECT_EQ(g.tables.log.reached20000, k.r20k) << k.count << " " << k.old << "->" << k.now;
        EXPECT_EQ(g.tables.log.reached10000Large, k.r10kL)
            << k.count << " " << k.old << "->" << k.now;
        EXPECT_EQ(g.tables.log.reached20000Large, k.r20kL)
            << k.count << " " << k.old << "->" << k.now;
    }
}

namespace {

// Noughts 113 and 128 in both orders around the cross on 114: one Node, two parents. The game
// stands on the joint position, reached through viaA (113 first).
struct Transposition {
    EngineRig g;
    Node* viaA = nullptr; ///< 113 then 114: the joint position's parent on the game's line
    Node* viaB = nullptr; ///< 128 then 114: its parent through the other order
    Node* joint = nullptr;

    Transposition() {
        EXPECT_TRUE(g->playClicked(128));
        EXPECT_TRUE(g->expand());
        EXPECT_TRUE(g->playClicked(114));
        viaB = g->topNode();
        EXPECT_TRUE(g->expand());
        g->rewindToRoot();
        EXPECT_TRUE(g->playClicked(113));
        EXPECT_TRUE(g->expand());
        EXPECT_TRUE(g->playClicked(114));
        viaA = g->topNode();
        EXPECT_TRUE(g->expand());
        EXPECT_TRUE(g->playClicked(128));
        joint = g->topNode();
    }
};

} // namespace

// Below the game position the back-up reaches every parent the keys find; a parent that lacks a
// stone of the game position is out of the game's reach, and only the game's own line is
// backed up there.
TEST(Relator, PropagationReachesTransposedParentsBelowTheGamePosition) {
    const struct {
        int gamePlies; ///< where the growth step started; 0: outside growth, at the joint
        bool offLineBackedUp;
    } cases[] = {{1, true}, {0, false}};
    for (const auto& c : cases) {
        Transposition t;
        Gameboard& g = *t.g;
        EXPECT_EQ(g.findParent(t.joint, 113), t.viaB);
        EXPECT_EQ(g.findParent(t.joint, 128), t.viaA);
        t.viaA->rating = 1111;
        t.viaB->rating = 2222;
        const uint32_t countA = t.viaA->count, countB = t.viaB->count;
        const uint32_t rootCount = g.rootNode()->count;
        g.growthStart = c.gamePlies;
        ASSERT_TRUE(g.expand());
        g.growthStart = 0;
        const uint32_t created = t.joint->count;
        ASSERT_GT(created, 0u);
        EXPECT_EQ(t.viaA->count + 0, countA + created) << c.gamePlies;
        EXPECT_NE(t.viaA->rating + 0, 1111) << c.gamePlies;
        EXPECT_EQ(g.rootNode()->count + 0, rootCount + created) << "the root once" << c.gamePlies;
        if (c.offLineBackedUp) {
            EXPECT_EQ(t.viaB->count + 0, countB + created) << "the transposed parent counts";
            EXPECT_NE(t.viaB->rating + 0, 2222) << "recomputed although off the game's line";
        } else {
            EXPECT_EQ(t.viaB->count + 0, countB) << "a parent lacking the game's 113";
            EXPECT_EQ(t.viaB->rating + 0, 2222) << "a parent lacking the game's 113";
        }
        EXPECT_EQ(t.g.tables.log.message, nullptr);
    }
}

// Growth under the game position leaves alone a position the game can no longer reach, though
// the keys find it as a parent of positions below, while the game's own line gets every count.
TEST(Relator, GrowthLeavesPositionsAboveTheGameOffItsLineAlone) {
    Transposition t;
    Gameboard& g = *t.g;
    g.undoMove(); // the game stands on viaA; the joint is one of its children
    const int16_t ratingB = t.viaB->rating;
    const uint32_t countB = t.viaB->count;
    const uint32_t rootBefore = g.rootNode()->count, gameBefore = t.viaA->count;
    const uint32_t lineBefore = g.plyAt(1).node->count;
    for (int i = 0; i < 2000 && t.joint->candidateCount == 0; ++i) {
        g.growStep();
    }
    ASSERT_NE(t.joint->candidateCount, 0) << "growth never opened the joint position";
    for (int i = 0; i < 200; ++i) {
        g.growStep();
    }
    EXPECT_EQ(t.viaB->rating + 0, ratingB + 0); // packed: compared by value
    EXPECT_EQ(t.viaB->count + 0, countB);
    const uint32_t grown = t.viaA->count - gameBefore;
    EXPECT_GT(grown, 0u);
    EXPECT_EQ(g.plyAt(1).node->count + 0, lineBefore + grown);
    EXPECT_EQ(g.rootNode()->count + 0, rootBefore + grown);
    EXPECT_EQ(g.growthStart, 0);
}

TEST(Relator, PropagationFromTheRootVisitsNothing) {
    EngineRig g;
    const Logger before = g.tables.log;
    g->propagateUp(3);
    EXPECT_EQ(g.tables.log.hits, before.hits);
    EXPECT_EQ(g.tables.log.chainMisses + g.tables.log.bucketMisses,
              before.chainMisses + before.bucketMisses);
}

TEST(Relator, MissingParentOnTheGameLineIsReported) {
    EngineRig g;
    forceMove(*g, g.tables, 113);
    forceMove(*g, g.tables, 144);
    // Hide the middle position from the table by moving its key.
    g->plyAt(1).node->hashcodeToMove = 999983;
    g->propagateUp(1);
    EXPECT_STREQ(g.tables.log.message, "no parent found");
}

// A back-up that has no room to gather its positions walks them instead, some back-ups or all
// of them: growth from a middle game must come out number for number the same.
TEST(Relator, BackUpWithoutRoomToGatherGivesTheSameTree) {
    const CellIndex opening[] = {cellAt(6, 7), cellAt(8, 8), cellAt(6, 6), cellAt(6, 8),
                                 cellAt(8, 6), cellAt(8, 7), cellAt(7, 6), cellAt(9, 7),
                                 cellAt(7, 9), cellAt(5, 9)};
    struct Run {
        uint32_t rootCount, topCount;
        int rootRating, topRating, maxPly;
        uint64_t nodes;
        Logger log;
    };
    const auto grow = [&opening](int capacity) {
        EngineRig g;
        for (CellIndex cell : opening) {
            EXPECT_EQ(g->placeStone(cell), Refusal::None) << int(cell);
        }
        if (capacity >= 0) {
            g->setBackUpCapacity(capacity);
        }
        for (int i = 0; i < 3000; ++i) {
            g->growStep();
        }
        return Run{g->rootNode()->count, g->topNode()->count, g->rootNode()->rating,
                   g->topNode()->rating, g->maxPlyReached,    g.tables.table.nodeCount(),
                   g.tables.log};
    };
    const Run gathered = grow(-1);
    ASSERT_GT(gathered.maxPly, 16);
    for (int capacity : {0, 1, 12}) {
        const Run walked = grow(capacity);
        EXPECT_EQ(walked.rootCount, gathered.rootCount) << capacity;
        EXPECT_EQ(walked.topCount, gathered.topCount) << capacity;
        EXPECT_EQ(walked.rootRating, gathered.rootRating) << capacity;
        EXPECT_EQ(walked.topRating, gathered.topRating) << capacity;
        EXPECT_EQ(walked.maxPly, gathered.maxPly) << capacity;
        EXPECT_EQ(walked.nodes, gathered.nodes) << capacity;
        EXPECT_EQ(walked.log.hits, gathered.log.hits) << capacity;
        EXPECT_EQ(walked.log.ageCollisions, gathered.log.ageCollisions) << capacity;
        EXPECT_EQ(walked.log.chainMisses, gathered.log.chainMisses) << capacity;
        EXPECT_EQ(walked.log.bucketMisses, gathered.log.bucketMisses) << capacity;
        EXPECT_EQ(walked.log.reached10000, gathered.log.reached10000) << capacity;
        EXPECT_EQ(walked.log.reached20000, gathered.log.reached20000) << capacity;
        EXPECT_EQ(walked.log.message, gathered.log.message) << capacity;
    }
}

namespace {

// What a recompute must come to: the best child that a lookup of every cell not Empty on the
// board finds, and the counts of those lookups. The table is left as it was.
struct PlainRecompute {
    int rating;
    Logger log;
};

PlainRecompute lookEveryCellUp(EngineRig& g, const Node* parent) {
    const Logger before = g.tables.log;
    int best = rating::NoMove;
    for (int c = 0; c < CellCount; ++c) {
        if (g->board[c] == Empty) {
            continue;
        }
        const NodeKey k = childKey(*parent, g.tables.primes.primeFor(static_cast<CellIndex>(c)));
        const Node* child = g.tables.table.find(k.hashcodeToMove, k.hashcodeMoved, k.age);
        if (child != nullptr && child->rating > best) {
            best = child->rating;
        }
    }
    const PlainRecompute plain{-best, g.tables.log};
    g.tables.log = before;
    return plain;
}

void expectRecomputedAsPlain(EngineRig& g, Node* parent, const std::string& where) {
    const PlainRecompute plain = lookEveryCellUp(g, parent);
    const int16_t kept = parent->rating;
    g->recomputeFromChildren(parent, 0, true);
    EXPECT_EQ(parent->rating + 0, plain.rating) << where;
    const Logger& log = g.tables.log;
    EXPECT_EQ(log.hits, plain.log.hits) << where;
    EXPECT_EQ(log.ageCollisions, plain.log.ageCollisions) << where;
    EXPECT_EQ(log.chainMisses, plain.log.chainMisses) << where;
    EXPECT_EQ(log.bucketMisses, plain.log.bucketMisses) << where;
    EXPECT_EQ(log.message, plain.log.message) << where;
    parent->rating = kept;
}

} // namespace

// A recompute does not look up the cells where the parent has a stone of its own, which no
// child can stand on: it must rate and count exactly as looking every cell up does, on the
// game's line and off it.
TEST(Relator, ARecomputeRatesAndCountsAsLookingEveryCellUp) {
    EngineRig g;
    for (CellIndex cell : {cellAt(6, 7), cellAt(8, 8), cellAt(6, 6), cellAt(6, 8), cellAt(8, 6),
                           cellAt(8, 7), cellAt(7, 6), cellAt(9, 7), cellAt(7, 9), cellAt(5, 9)}) {
        ASSERT_EQ(g->placeStone(cell), Refusal::None) << int(cell);
    }
    for (int i = 0; i < 2000; ++i) {
        g->growStep();
    }
    ASSERT_GT(g.tables.log.chainMisses, 0);
    ASSERT_GT(g.tables.log.bucketMisses, 0);
    for (int k = g->plyCount - 1; k >= 1; --k) {
        expectRecomputedAsPlain(g, g->plyAt(k).node, "on the line at ply " + std::to_string(k));
    }

    Transposition t;
    t.g->growthStart = 1; // the joint lies below the game position; viaB lacks its 113
    expectRecomputedAsPlain(t.g, t.viaB, "off the line");
    expectRecomputedAsPlain(t.g, t.viaA, "on the line");
    t.g->growthStart = 0;
}
