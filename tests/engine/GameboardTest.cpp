#include "EngineWorld.h"

#include <random>
#include <unordered_set>
#include <vector>

namespace {

// The window's mapping from a displayed cell to an engine cell.
int toEngineCell(const EngineRig& g, int w) {
    return engineCellOf(w, g.orientationBits());
}

int toWindowCell(const EngineRig& g, int engineCell) {
    for (int w = 0; w < CellCount; ++w) {
        if (toEngineCell(g, w) == engineCell) {
            return w;
        }
    }
    return -1;
}

} // namespace

TEST(Gameboard, ConstructionPlacesTheCentreAndExpandsIt) {
    EngineRig g;
    EXPECT_EQ(g->plyCount, 1);
    EXPECT_EQ(g->board[112], Cross);
    Node* root = g->rootNode();
    EXPECT_EQ(root->hashcodeToMove + 0, 1u);
    EXPECT_EQ(root->hashcodeMoved + 0, 1u);
    EXPECT_EQ(root->age, 0);
    EXPECT_EQ(root->candidateCount, 2);
    EXPECT_EQ(g->openingRule, FreeOpening);
    EXPECT_EQ(EngineRig(CentreBarred)->openingRule, CentreBarred);
}

TEST(Gameboard, FirstClicksFoldIntoTheWedge) {
    {
        EngineRig g;
        ASSERT_TRUE(g->playClicked(0)) << "folded to 224, which the tree lacks: played as clicked";
        EXPECT_EQ(g->topPly().move, 0);
        EXPECT_EQ(g.orientationBits(), 0) << "a click played as clicked turns nothing";
    }
    {
        EngineRig g;
        EXPECT_TRUE(g->playClicked(97));
        EXPECT_EQ(g->topPly().move, 113);
        EXPECT_EQ(g.flag(FlipColumns), 0);
        EXPECT_EQ(g.flag(FlipRows), 1);
        EXPECT_EQ(g.flag(Transposed), 1);
        EXPECT_EQ(toEngineCell(g, 97), 113) << "the stone still shows where it was clicked";
    }
}

namespace {

// Crosses make five on row 7, columns 7 to 11, while noughts play row 9.
const std::vector<int> FiveInRowSeven = {140, 113, 141, 114, 142, 115, 143, 116};

// Builds the position of a case: moves forced in order after the centre, then, unless told
// not to, an expansion of the last.
struct ClickCase {
    const char* what;
    int rule;
    std::vector<int> moves;
    bool expanded;
    Node* (*prepare)(Gameboard&); ///< changes the top position before the click, or null
    int click;
    Refusal expected;
};

} // namespace

TEST(Gameboard, EveryLegalClickIsPlayedAndOnlyThose) {
    const auto decided = [](Gameboard& g) {
        g.topNode()->rating = -32600; // the side to move can make five: never expanded
        return g.topNode();
    };

    const ClickCase cases[] = {
        {"a far Empty cell", 0, {}, true, nullptr, 5, Refusal::None},
        {"a far Empty cell of an unexpanded position",
         0,
         {113, 96},
         false,
         nullptr,
         220,
         Refusal::None},
        {"a candidate of a decided, never-expanded position",
         0,
         {113, 96},
         false,
         decided,
         128,
         Refusal::None},
        {"a corner the fold sends where the tree has no Node",
         0,
         {},
         true,
         nullptr,
         0,
         Refusal::None},
        {"rule 1, the second cross on the ring", 1, {113}, true, nullptr, 64, Refusal::None},
        {"rule 1, the second cross in the central square",
         1,
         {113},
         true,
         nullptr,
         114,
         Refusal::OpeningRule},
        {"rule 1, the second cross farther out", 1, {113}, true, nullptr, 2, Refusal::None},
        {"rule 1, the third stone in the central square",
         1,
         {113, 64},
         true,
         nullptr,
         114,
         Refusal::None},
        {"a cell after a five", 0, FiveInRowSeven, false, nullptr, 128, Refusal::GameOver},
        {"a cell where every reply loses to a five",
         0,
         {140, 113, 141, 114, 142, 115},
         true,
         [](Gameboard& g) {
             g.topNode()->rating = 32600; // backed up, but no five stands yet
             return g.topNode();
         },
         116,
         Refusal::None},
        {"an occupied cell", 0, {113}, true, nullptr, 113, Refusal::Occupied},
        {"the centre", 0, {}, true, nullptr, 112, Refusal::Occupied},
        {"no cell", 0, {}, true, nullptr, 255, Refusal::OffBoard},
    };
    for (const ClickCase& k : cases) {
        SCOPED_TRACE(k.what);
        EngineRig g(openingRuleOf(k.rule));
        for (int c : k.moves) {
            forceMove(*g, g.tables, static_cast<CellIndex>(c));
        }
        if (k.expanded) {
            ASSERT_TRUE(g->expand());
        }
        if (k.prepare != nullptr) {
            k.prepare(*g);
        }
        const int plies = g->plyCount;
        const uint8_t shown = g.orientationBits();
        const uint64_t nodes = g.tables.table.nodeCount();
        const CellIndex c = static_cast<CellIndex>(k.click);
        EXPECT_EQ(g->refusalFor(c), k.expected);
        const Refusal got = g->placeStone(c);
        EXPECT_EQ(got, k.expected);
        if (k.expected != Refusal::None) {
            EXPECT_EQ(g->plyCount, plies) << "a refused click changes nothing";
            EXPECT_EQ(g.orientationBits(), shown);
            EXPECT_EQ(g.tables.table.nodeCount(), nodes);
            continue;
        }
        ASSERT_EQ(g->plyCount, plies + 1);
        EXPECT_EQ(engineCellOf(k.click, g.orientationBits()), g->topPly().move)
            << "the stone shows where it was clicked";
        EXPECT_EQ(g->board[g->topPly().move], plies % 2 == 0 ? Cross : Nought);
        EXPECT_TRUE(positionConsistent(*g));
    }
}

TEST(Gameboard, AfterTakeBackTheCellOfAFiveIsPlayedAgain) {
    EngineRig g;
    for (std::size_t i = 0; i + 1 < FiveInRowSeven.size(); ++i) {
        forceMove(*g, g.tables, static_cast<CellIndex>(FiveInRowSeven[i]));
    }
    ASSERT_EQ(g->gameEnd(), GameEnd::None);
    ASSERT_EQ(g->placeStone(116), Refusal::None);
    EXPECT_EQ(g->topNode()->rating + 0, 32600) << "rated as the five it made";
    EXPECT_EQ(g->gameEnd(), GameEnd::Five);
    EXPECT_EQ(g->lastMover(), Cross);
    EXPECT_EQ(g->placeStone(130), Refusal::GameOver);
    ASSERT_TRUE(g->undoMove());
    EXPECT_EQ(g->gameEnd(), GameEnd::None);
    EXPECT_EQ(g->placeStone(130), Refusal::None);
}

TEST(Gameboard, ClickedCellJoinsTheCountsOnlyWhereAnExpansionWouldList) {
    struct Case {
        const char* what;
        bool expanded;
        int click;
        bool counted;
    };
    // An eligible cell of an expanded position whose Node the tree lacks joins them: see
    // ClickTheFoldSendsAwayIsPlayedAsClicked.
    const Case cases[] = {
        {"a far cell of an expanded position", true, 5, false},
        {"an eligible cell of an unexpanded position", false, 128, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EngineRig g;
        forceMove(*g, g.tables, 113);
        if (k.expanded) {
            ASSERT_TRUE(g->expand());
        }
        Node* top = g->topNode();
        ASSERT_EQ(g->findChild(top, static_cast<CellIndex>(k.click)), nullptr);
        const uint32_t count = top->count;
        const uint32_t rootCount = g->rootNode()->count;
        ASSERT_EQ(g->placeStone(static_cast<CellIndex>(k.click)), Refusal::None);
        EXPECT_EQ(top->count + 0u, count + (k.counted ? 1u : 0u));
        EXPECT_EQ(g->rootNode()->count + 0u, rootCount + (k.counted ? 1u : 0u));
        EXPECT_NE(g->topNode()->rating, 0) << "the new Node is rated";
    }
}

TEST(Gameboard, AFullBoardEndsTheGame) {
    // Diagonal stripes two cells wide, crosses on 113 cells with the centre among them: no
    // line of five anywhere. Every stone is played as clicked or found, and the last one ends
    // the game without a five.
    const auto crossAt = [](int c) { return (c % BoardSide + 2 * (c / BoardSide)) / 2 % 2 == 0; };
    EngineRig g;
    ASSERT_TRUE(crossAt(CentreCell));
    while (g->plyCount < CellCount) {
        const bool crossToMove = g->plyCount % 2 == 0;
        int c = 0;
        while (g->board[c] > Candidate || crossAt(c) != crossToMove) {
            ++c;
        }
        ASSERT_EQ(g->gameEnd(), GameEnd::None) << g->plyCount << " stones";
        ASSERT_EQ(g->placeStone(static_cast<CellIndex>(c)), Refusal::None) << c;
        ASSERT_EQ(g->topPly().move, c) << "nothing to fold: the board is never symmetric";
    }
    EXPECT_EQ(g->gameEnd(), GameEnd::FullBoard);
    EXPECT_EQ(g->computerMove(), -32600) << "no move left";
    EXPECT_EQ(g->plyCount, CellCount);
    EXPECT_EQ(g->placeStone(0), Refusal::Occupied);
}

TEST(Gameboard, FoldedClicksKeepTheDisplayAsPlayed) {
    // Random games through symmetric positions: after every move the window mapping must show
    // each stone on the cell where it was played.
    std::mt19937 rng(7);
    for (int game = 0; game < 60; ++game) {
        EngineRig g(openingRuleOf(game % 2));
        int shown[CellCount] = {};
        shown[112] = Cross;
        for (int move = 0; move < 10; ++move) {
            if (rng() % 4 == 0) {
                const int cell = g->computerMove() == -32600 ? -1 : g->topPly().move;
                if (cell >= 0) {
                    shown[toWindowCell(g, cell)] = g->board[cell];
                }
            } else {
                std::vector<int> options;
                for (int w = 0; w < CellCount; ++w) {
                    if (g->board[toEngineCell(g, w)] == Candidate ||
                        (g->plyCount == 2 && g->board[toEngineCell(g, w)] == Empty)) {
                        options.push_back(w);
                    }
                }
                const int w = options[rng() % options.size()];
                const CellIndex asClicked = static_cast<CellIndex>(toEngineCell(g, w));
                if (g->playClicked(asClicked)) {
                    shown[w] = g->board[g->topPly().move];
                    ASSERT_EQ(toEngineCell(g, w), g->topPly().move);
                }
                g->growStep();
                g->growStep();
            }
            for (int w = 0; w < CellCount; ++w) {
                const int content = g->board[toEngineCell(g, w)];
                ASSERT_EQ(content > Candidate ? content : 0, shown[w])
                    << "game " << game << " move " << move << " window cell " << w;
            }
        }
    }
}

TEST(Gameboard, MendedFoldsPlayTheClickedImage) {
    struct Case {
        std::vector<int> moves; // played in order after the centre
        int click;
    };
    // Symmetric under both diagonals and the half turn only; under the half turn only; under
    // the anti-diagonal only.
    const Case cases[] = {
        {{98}, 96},
        {{128, 144, 96, 80}, 126},
        {{128, 144, 96, 80}, 98},
        {{114, 64, 110, 160}, 100},
        {{114, 64, 110, 160}, 84},
    };
    for (const Case& k : cases) {
        EngineRig g;
        int shown[CellCount] = {};
        for (int c : k.moves) {
            forceMove(*g, g.tables, static_cast<CellIndex>(c));
        }
        ASSERT_TRUE(g->expand());
        for (int i = 0; i < g->plyCount; ++i) {
            shown[g->plyAt(i).move] = g->board[g->plyAt(i).move];
        }
        const int w = k.click;
        ASSERT_TRUE(g->playClicked(static_cast<CellIndex>(toEngineCell(g, w)))) << w;
        shown[w] = g->board[g->topPly().move];
        for (int v = 0; v < CellCount; ++v) {
            const int content = g->board[toEngineCell(g, v)];
            ASSERT_EQ(content > Candidate ? content : 0, shown[v])
                << "click " << w << " cell " << v;
        }
    }
}

TEST(Gameboard, ClickTheFoldSendsAwayIsPlayedAsClicked) {
    // Column-symmetric, but the candidate marks are not: the fold sends 109 to 115, which is
    // no move, while 109 is one.
    EngineRig g;
    const int clicks[] = {113, 127, 111};
    for (int c : clicks) {
        for (int i = 0; i < 2000; ++i) {
            g->growStep();
        }
        ASSERT_TRUE(g->playClicked(static_cast<CellIndex>(c))) << c;
    }
    for (int i = 0; i < 3000; ++i) {
        g->growStep();
    }
    ASSERT_EQ(g->topPly().asymmetry[MirrorColumns], 0);
    ASSERT_EQ(g->board[109], Candidate);
    ASSERT_EQ(g->board[115], Empty);
    const uint8_t before = g.orientationBits();
    const uint64_t nodes = g.tables.table.nodeCount();
    ASSERT_TRUE(g->playClicked(109));
    EXPECT_EQ(g->topPly().move, 109);
    EXPECT_EQ(g.orientationBits(), before) << "played as clicked: the display is not turned";
    EXPECT_EQ(g.tables.table.nodeCount(), nodes + 1) << "its Node was created for it";
    EXPECT_EQ(g->rootNode()->count + 0, g.tables.table.nodeCount() - 1);
    EXPECT_TRUE(positionConsistent(*g));
}

TEST(Gameboard, EligibleClicksAreAlwaysPlayed) {
    // Random games through symmetric positions, wherever the position has been expanded. A
    // click on an eligible cell is played and shows where it was clicked, also where the fold
    // or an expansion through another move order (with other candidate marks) left the tree
    // without its Node.
    std::mt19937 rng(99);
    int playedAsClicked = 0;
    for (int game = 0; game < 24; ++game) {
        EngineRig g(openingRuleOf(game % 2));
        for (int move = 0; move < 8; ++move) {
            for (int i = 0; i < 40; ++i) {
                g->growStep();
            }
            ASSERT_NE(g->topNode()->candidateCount, 0);
            const uint8_t shown = g.orientationBits();
            std::vector<int> eligible;
            for (int w = 0; w < CellCount; ++w) {
                if (g->isEligible(static_cast<CellIndex>(engineCellOf(w, shown)))) {
                    eligible.push_back(w);
                }
            }
            ASSERT_FALSE(eligible.empty());
            for (int w : eligible) {
                const CellIndex c = static_cast<CellIndex>(engineCellOf(w, shown));
                const uint64_t nodes = g.tables.table.nodeCount();
                ASSERT_TRUE(g->playClicked(c)) << "game " << game << " move " << move << " w " << w;
                ASSERT_EQ(engineCellOf(w, g.orientationBits()), g->topPly().move);
                playedAsClicked += g.tables.table.nodeCount() > nodes ? 1 : 0;
                g->undoMove();
                g.ownOrientation.store(shown);
            }
            const int w = eligible[rng() % eligible.size()];
            if (!g->playClicked(static_cast<CellIndex>(engineCellOf(w, shown))) ||
                g->topNode()->rating >= 32600) {
                break;
            }
        }
        ASSERT_TRUE(positionConsistent(*g));
        EXPECT_EQ(g->rootNode()->count + 0, g.tables.table.nodeCount() - 1);
    }
    EXPECT_GT(playedAsClicked, 0) << "the games met clicks that the fold alone would refuse";
}

TEST(Gameboard, WindowAndEngineCellsMapBothWays) {
    for (uint8_t bits = 0; bits < 8; ++bits) {
        for (int w = 0; w < CellCount; ++w) {
            ASSERT_EQ(windowCellOf(engineCellOf(w, bits), bits), w) << int(bits) << " " << w;
        }
    }
    EXPECT_EQ(engineCellOf(7 * 15, FlipColumns), 119);
    EXPECT_EQ(engineCellOf(1, Transposed), 15);
    EXPECT_EQ(engineCellOf(0, Transposed | FlipRows), 14);
}

TEST(Gameboard, ComputerPlaysTheBestChildLowestCellFirst) {
    EngineRig g;
    g->listChildren();
    g->childNodes[0]->rating = 500;
    g->childNodes[1]->rating = 500;
    g->rootNode()->rating = 3;
    EXPECT_EQ(g->computerMove(), 500);
    EXPECT_EQ(g->topPly().move, 113);
    EXPECT_EQ(g->rootNode()->rating + 0, -500) << "brought in line with its children first";
    g->undoMove();
    g->childNodes[1]->rating = 501;
    EXPECT_EQ(g->computerMove(), 501);
    EXPECT_EQ(g->topPly().move, 128);
}

TEST(Gameboard, ComputerMovesEvenWhenEveryMoveLoses) {
    EngineRig g;
    g->listChildren();
    g->childNodes[0]->rating = -32600;
    g->childNodes[1]->rating = -32600;
    EXPECT_EQ(g->computerMove(), -32600);
    EXPECT_EQ(g->plyCount, 2);
    EXPECT_EQ(g->topPly().move, 113);
}

TEST(Gameboard, ComputerWithoutAnyChildPlaysNothing) {
    EngineRig g;
    Node* top = forceMove(*g, g.tables, 113);
    top->rating = 32600; // decided: expansion only counts the visit
    EXPECT_EQ(g->computerMove(), -32600);
    EXPECT_EQ(g->plyCount, 2);
}

TEST(Gameboard, OpeningRuleRingForTheSecondCross) {
    EngineRig g(CentreBarred);
    ASSERT_TRUE(g->playClicked(113));
    g->computerMove();
    const int cell = g->topPly().move;
    EXPECT_TRUE(Relator::isOnRingThree(static_cast<CellIndex>(cell))) << cell;
    g->undoMove();
    EXPECT_FALSE(g->playClicked(114)) << "inside the central square";
    EXPECT_EQ(g->refusalFor(114), Refusal::OpeningRule);
    EXPECT_EQ(g->plyCount, 2);
}

TEST(Gameboard, RandomPlayKeepsThePositionConsistent) {
    // Runs 0 to 3 click only where an expansion lists the move, and then every created Node
    // reaches the root exactly once; runs 4 to 7 click anywhere, and some Nodes stay out of
    // every count.
    std::mt19937 rng(2026);
    for (int run = 0; run < 8; ++run) {
        const bool anywhere = run >= 4;
        EngineRig g(openingRuleOf(run % 2));
        for (int op = 0; op < 400; ++op) {
            const unsigned pick = rng() % 20;
            if (pick < 12) {
                const std::vector<uint8_t> board(g->board, g->board + CellCount);
                const int plies = g->plyCount;
                const int rating = g->topNode()->rating;
                if (rating > -32300 && rating < 32300) {
                    g->growStep();
                }
                ASSERT_EQ(g->plyCount, plies);
                ASSERT_EQ(std::vector<uint8_t>(g->board, g->board + CellCount), board);
            } else if (pick < 15) {
                const CellIndex c = static_cast<CellIndex>(rng() % CellCount);
                const bool listed = g->topNode()->candidateCount != 0 && g->isEligible(c);
                if (anywhere || listed) {
                    const int plies = g->plyCount;
                    const uint8_t before = g.orientationBits();
                    const bool legal = g->board[c] <= Candidate && !isFive(g->topNode()->rating) &&
                                       !(run % 2 == 1 && plies == 2 && inCentralSquare(c));
                    ASSERT_EQ(g->placeStone(c) == Refusal::None, legal);
                    ASSERT_EQ(g->plyCount, legal ? plies + 1 : plies);
                    if (legal) {
                        ASSERT_EQ(engineCellOf(windowCellOf(c, before), g.orientationBits()),
                                  g->topPly().move);
                    }
                }
            } else if (pick < 17) {
                g->computerMove();
            } else if (pick < 19) {
                if (g->plyCount > 1) {
                    g->undoMove();
                }
            } else {
                g->rewindToRoot();
            }
            ASSERT_TRUE(positionConsistent(*g)) << "run " << run << " op " << op;
            for (int i = 0; i < g->plyCount; ++i) {
                ASSERT_NE(g->plyAt(i).node, nullptr);
            }
        }
        if (!anywhere) {
            EXPECT_EQ(g->rootNode()->count + 0, g.tables.table.nodeCount() - 1)
                << "every created Node reaches the root exactly once";
        }
    }
}

namespace {

// The Node of a position, looked up again by its key: null once the table has forgotten it.
Node* lookUp(Gameboard& g, const Node* n) {
    return g.nodeTable->find(n->hashcodeToMove, n->hashcodeMoved, n->age);
}

struct Keyed {
    Node* node;
    NodeKey key;
};

// Every child of the top position that the table holds, with its key.
std::vector<Keyed> childrenOfTop(Gameboard& g) {
    g.listChildren();
    std::vector<Keyed> c;
    for (int i = 0; i < g.childCount; ++i) {
        const Node* n = g.childNodes[i];
        c.push_back({g.childNodes[i], {n->hashcodeToMove, n->hashcodeMoved, n->age}});
    }
    return c;
}

bool present(Gameboard& g, const Keyed& k) {
    return g.nodeTable->find(k.key.hashcodeToMove, k.key.hashcodeMoved, k.key.age) == k.node;
}

} // namespace

TEST(Gameboard, MakingRoomForgetsWhatTheGameCannotReach) {
    // A search at the start, then a game ten stones on: the positions of the plies before
    // the game position, off the game's line, are most of the table, and they alone go.
    EngineRig g;
    for (int i = 0; i < 3000; ++i) {
        g->growStep();
    }
    const std::vector<Keyed> rootChildren = childrenOfTop(*g);
    for (int move = 0; move < 10; ++move) {
        ASSERT_NE(g->computerMove(), -32600);
        for (int i = 0; i < 50; ++i) {
            g->growStep();
        }
    }
    const std::vector<Keyed> topChildren = childrenOfTop(*g);
    ASSERT_FALSE(topChildren.empty());
    const uint64_t nodes = g.tables.table.nodeCount();
    const Forgotten f = g->makeRoomForGame();
    EXPECT_GT(f.unreachable, nodes / 4);
    EXPECT_EQ(f.deep, 0u) << "enough went without cutting the search below";
    EXPECT_EQ(f.keptPlies, -1);
    EXPECT_EQ(g.tables.table.nodeCount(), nodes - f.positions());
    for (int i = 0; i < g->plyCount; ++i) {
        Node* n = g->plyAt(i).node;
        ASSERT_EQ(lookUp(*g, n), n) << "the game's line stays, ply " << i;
        EXPECT_EQ(n->candidateCount == 0, i + 2 < g->plyCount)
            << "positions that lost their other children open again, ply " << i;
        if (i + 2 < g->plyCount) {
            EXPECT_EQ(n->count + 0u, g->plyAt(i + 1).node->count + 1u)
                << "the line is all there is below, ply " << i;
        }
    }
    int gone = 0;
    for (const Keyed& k : rootChildren) {
        gone += present(*g, k) ? 0 : 1;
    }
    EXPECT_EQ(gone, static_cast<int>(rootChildren.size()) - 1) << "all but the line's";
    for (const Keyed& k : topChildren) {
        EXPECT_TRUE(present(*g, k)) << "the game position's subtree stays";
    }
    EXPECT_FALSE(g.tables.table.limitReached());
}

TEST(Gameboard, MakingRoomAtTheStartCutsTheDeepestSearch) {
    // Nothing is out of the game's reach at the centre stone: the deepest plies go, down to
    // half the table, and the deepest positions kept are opened again when reached.
    EngineRig g;
    for (int i = 0; i < 3000; ++i) {
        g->growStep();
    }
    const std::vector<Keyed> rootChildren = childrenOfTop(*g);
    const uint64_t nodes = g.tables.table.nodeCount();
    const uint32_t rootCount = g->rootNode()->count;
    const int maxPly = g->maxPlyReached;
    const Forgotten f = g->makeRoomForGame();
    EXPECT_EQ(f.unreachable, 0u);
    EXPECT_GE(f.deep, nodes / 2);
    ASSERT_GE(f.keptPlies, 1);
    EXPECT_LT(f.keptPlies, maxPly - 1);
    for (const Keyed& k : rootChildren) {
        EXPECT_TRUE(present(*g, k));
    }
    EXPECT_EQ(g->rootNode()->count + 0u, rootCount) << "counts keep what they counted";
    // Growth goes on and opens again what it reaches.
    const uint64_t after = g.tables.table.nodeCount();
    for (int i = 0; i < 500; ++i) {
        g->growStep();
    }
    EXPECT_GT(g.tables.table.nodeCount(), after);
    EXPECT_GT(g->rootNode()->count + 0u, rootCount);
    EXPECT_TRUE(positionConsistent(*g));
}

namespace {

// Every Node the table holds, visited in place: forgetting none of them walks them all.
template <typename Visit> void visitNodes(Gameboard& g, Visit visit) {
    g.nodeTable->forget([&](Node& n) {
        visit(n);
        return true;
    });
}

} // namespace

TEST(Gameboard, APositionWhoseChildrenWentKeepsItsRatingUntilOpenedAgain) {
    // Making room closes the deepest positions it keeps. Their children come back one at a
    // time as other move orders reach them: a closed position must not be rated by those few
    // (one loss among them would make it a win that is never opened again), only by its own
    // subtree once the search opens it again.
    EngineRig g;
    for (int i = 0; i < 3000; ++i) {
        g->growStep();
    }
    std::unordered_set<const Node*> opened;
    visitNodes(*g, [&](const Node& n) {
        if (n.candidateCount != 0) {
            opened.insert(&n);
        }
    });
    ASSERT_GE(g->makeRoomForGame().keptPlies, 1);
    std::vector<std::pair<Node*, int16_t>> closed;
    visitNodes(*g, [&](Node& n) {
        if (n.candidateCount == 0 && opened.count(&n) != 0) {
            closed.emplace_back(&n, int16_t{n.rating}); // packed: by value
        }
    });
    ASSERT_FALSE(closed.empty());
    for (const auto& c : closed) {
        ASSERT_EQ(c.first->count + 0u, 0u) << "nothing is searched below a closed position";
        ASSERT_EQ(c.first->ratingFixed & SearchForgotten, SearchForgotten)
            << "its rating no longer stands on a search";
    }
    for (int i = 0; i < 3000; ++i) {
        g->growStep();
    }
    size_t reopened = 0;
    for (const auto& [n, rating] : closed) {
        if (n->candidateCount != 0) {
            ++reopened;
            EXPECT_EQ(n->ratingFixed & (ChildrenForgotten | SearchForgotten), SearchForgotten)
                << "opened again: rated by its children, and still not a verdict to trust";
        } else {
            ASSERT_EQ(int16_t{n->rating}, rating)
                << "a closed position rated by a few of its children";
        }
    }
    EXPECT_GT(reopened, 0u);
    EXPECT_LT(reopened, closed.size());
}

namespace {

// Closes the game position as making room closes the deepest positions it keeps, with a rating
// that says the game is won for one side there.
void forgetSearchUnder(Node& n, int16_t verdict) {
    n.ratingFixed |= ChildrenForgotten | SearchForgotten;
    n.candidateCount = 0;
    n.count = 0;
    n.rating = verdict;
}

} // namespace

TEST(Gameboard, AVerdictWhoseSearchWasForgottenIsSearchedBeforeTheMove) {
    // Beyond 20000 either way the computer moves at once, where the search stands behind the
    // rating; where making room forgot that search, it searches the budget first. A decided
    // position is the exception: no search goes on there.
    const struct {
        int16_t verdict;
        bool searched;
    } cases[] = {{20846, true}, {-25000, true}, {32600, false}};
    for (const auto& c : cases) {
        EngineRig g;
        ASSERT_EQ(g->placeStone(cellAt(7, 8)), Refusal::None);
        ASSERT_EQ(g->placeStone(cellAt(6, 6)), Refusal::None);
        forgetSearchUnder(*g->topNode(), c.verdict);
        EXPECT_EQ(readyToMove(*g, 3000), !c.searched) << c.verdict;
        thinkUntilReady(*g, 3000);
        EXPECT_EQ(g->topNode()->count >= 3000u, c.searched) << c.verdict;
        // An untouched verdict of the same rating is trusted.
        g->topNode()->ratingFixed &= static_cast<uint8_t>(~SearchForgotten);
        g->topNode()->rating = c.verdict;
        EXPECT_TRUE(readyToMove(*g, UINT32_MAX)) << c.verdict;
    }
}

TEST(Gameboard, PlayGoesOnWhereverRoomIsMade) {
    // Random games that make room at random moments: every ply keeps its Node, take-backs and
    // restarts find their positions, and the computer always finds a move until the end.
    std::mt19937 rng(31);
    for (int run = 0; run < 6; ++run) {
        EngineRig g(openingRuleOf(run % 2));
        for (int op = 0; op < 300; ++op) {
            const unsigned pick = rng() % 20;
            if (pick < 10) {
                if (isEnterable(g->topNode()->rating)) {
                    g->growStep();
                }
            } else if (pick < 12) {
                g->makeRoomForGame();
            } else if (pick < 14) {
                g->placeStone(static_cast<CellIndex>(rng() % CellCount));
            } else if (pick < 17) {
                const bool over = g->gameEnd() != GameEnd::None;
                const int plies = g->plyCount;
                g->playComputerMove();
                ASSERT_EQ(g->plyCount, over ? plies : plies + 1) << "run " << run << " op " << op;
            } else if (pick < 19) {
                if (g->plyCount > 1) {
                    g->undoMove();
                }
            } else {
                g->rewindToRoot();
            }
            ASSERT_TRUE(positionConsistent(*g)) << "run " << run << " op " << op;
            for (int i = 0; i < g->plyCount; ++i) {
                Node* n = g->plyAt(i).node;
                ASSERT_EQ(lookUp(*g, n), n) << "run " << run << " op " << op << " ply " << i;
            }
        }
    }
}

namespace {

// Plays the cells in turn from the centre stone on, each exactly where given (no fold).
::testing::AssertionResult playAll(Gameboard& g, std::initializer_list<int> cells) {
    for (const int c : cells) {
        if (!g.playAsClicked(static_cast<CellIndex>(c))) {
            return ::testing::AssertionFailure() << "cell " << c << " refused";
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace

// Under renju a point forbidden to the crosses is no move: not listed for an expansion, never
// created or entered by growth, never the computer's move, refused to a click with its reason.
// Under the other rules the same point is a move like any other.
TEST(Gameboard, RenjuKeepsTheCrossesForbiddenPointsOutOfPlay) {
    // Crosses 7,7 7,8 across and 8,9 9,9 down: 7,9 makes two open threes at once. Noughts in
    // the corners; the crosses are to move.
    const CellIndex doubleThree = cellAt(7, 9);
    for (const GameRule game : {GameRule::Renju, GameRule::Free, GameRule::ExactlyFive}) {
        const bool renju = game == GameRule::Renju;
        EngineRig g(game);
        ASSERT_TRUE(playAll(*g, {cellAt(0, 0), cellAt(7, 8), cellAt(0, 14), cellAt(8, 9),
                                 cellAt(14, 0), cellAt(9, 9), cellAt(14, 14)}));
        ASSERT_EQ(g->plyCount % 2, 0) << "the crosses to move";
        EXPECT_EQ(g->refusalFor(doubleThree), renju ? Refusal::DoubleThree : Refusal::None);
        ASSERT_TRUE(g->expand());
        g->listExpandCells();
        const std::vector<int> listed(g->expandCells, g->expandCells + g->expandCount);
        EXPECT_EQ(std::count(listed.begin(), listed.end(), doubleThree), renju ? 0 : 1);
        EXPECT_FALSE(listed.empty());
        for (int i = 0; i < 3000; ++i) {
            g->growStep();
        }
        EXPECT_EQ(g->findChild(g->topNode(), doubleThree) == nullptr, renju)
            << "the search never made the forbidden position";
        if (renju) {
            EXPECT_EQ(g->placeStone(doubleThree), Refusal::DoubleThree);
            EXPECT_EQ(g->plyCount, 8);
            // The computer's move is never the forbidden point, even as the best rated.
            for (int tries = 0; tries < 3 && g->gameEnd() == GameEnd::None; ++tries) {
                ASSERT_NE(g->playComputerMove(), rating::NoMove);
                EXPECT_NE(g->topPly().move, doubleThree);
                g->undoMove();
                g->topNode()->rating = 0; // and again from a position the search rated anew
            }
        }
    }
}

// What ends a game under each rule: five or more for both; exactly five for both; under renju
// exactly five for the crosses (six is forbidden them) and five or more for the noughts. A move
// the evaluation rates as five makes a five that wins.
TEST(Gameboard, EachRuleEndsTheGameAtItsOwnFive) {
    // Crosses 7,5 7,6 7,7 7,9 7,10, where 7,8 makes six; noughts 1,5 1,6 1,7 1,9 1,10, where
    // 1,8 makes theirs.
    const std::initializer_list<int> sixesReady = {cellAt(1, 5), cellAt(7, 5),  cellAt(1, 6),
                                                   cellAt(7, 6), cellAt(1, 7),  cellAt(7, 9),
                                                   cellAt(1, 9), cellAt(7, 10), cellAt(1, 10)};
    const struct {
        GameRule game;
        bool crossesSixWins;
        Refusal crossesSix;
        bool noughtsSixWins;
    } cases[] = {
        {GameRule::Free, true, Refusal::None, true},
        {GameRule::CentreBarred, true, Refusal::None, true},
        {GameRule::ExactlyFive, false, Refusal::None, false},
        {GameRule::Renju, false, Refusal::Overline, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(static_cast<int>(k.game));
        EngineRig g(k.game);
        ASSERT_TRUE(playAll(*g, sixesReady));
        ASSERT_EQ(g->plyCount % 2, 0) << "the crosses to move";
        EXPECT_EQ(g->refusalFor(cellAt(7, 8)), k.crossesSix);
        if (k.crossesSix == Refusal::None) {
            ASSERT_TRUE(g->playAsClicked(cellAt(7, 8)));
            EXPECT_EQ(g->gameEnd() == GameEnd::Five, k.crossesSixWins);
            EXPECT_EQ(g->topNode()->rating == rating::Five, k.crossesSixWins)
                << "rated as a five only where it wins";
            EXPECT_EQ(g->fiveLine().count, k.crossesSixWins ? 6 : 0);
            g->undoMove();
        }
        ASSERT_TRUE(playAll(*g, {cellAt(12, 12), cellAt(1, 8)}));
        EXPECT_EQ(g->gameEnd() == GameEnd::Five, k.noughtsSixWins);
        EXPECT_EQ(g->topNode()->rating == rating::Five, k.noughtsSixWins);
        EXPECT_EQ(g->lastMoveMadeFive(), k.noughtsSixWins);
    }
    // Exactly five wins under every rule, and is marked whole.
    for (int n = 0; n < GameRuleCount; ++n) {
        EngineRig g(gameRuleOf(n));
        ASSERT_TRUE(playAll(*g, {cellAt(0, 0), cellAt(7, 8), cellAt(0, 14), cellAt(7, 9),
                                 cellAt(14, 0), cellAt(7, 10), cellAt(14, 14), cellAt(7, 11)}));
        EXPECT_EQ(g->gameEnd(), GameEnd::Five) << n;
        EXPECT_EQ(g->topNode()->rating + 0, rating::Five) << n;
        const WinningLine five = g->fiveLine();
        EXPECT_EQ(std::vector<int>(five.cells, five.cells + five.count),
                  std::vector<int>({112, 113, 114, 115, 116}))
            << n;
    }
}
