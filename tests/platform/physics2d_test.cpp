/*
 * Checks which colliders the 2D point, circle and box queries find, and in what order. Each test
 * places objects in the fixture's engine, gives them one collider each and compares the query
 * results by pointer or by name. Lists come back nearest first, with ties in creation order.
 * Changes to position, size or enabled state must show in the next query without an engine step;
 * only destruction is followed by one.
 */
#include "vorn/physics/physics2d.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vorn/core/engine.h"
#include "vorn/core/log.h"
#include "vorn/physics/collider2d.h"

using namespace vorn;

namespace {

using Names = std::vector<std::string>;

struct Physics2DTest : ::testing::Test {
    Engine engine;
    void SetUp() override { Log::SetConsoleEnabled(false); }

    // The position is local: under a parent scaled by 3 in x, an object at x 20 stands at world x
    // 60.
    template <class C>
    C* Make(const std::string& name, Vector3 pos, Transform* parent = nullptr) {
        GameObject* go = engine.CreateObject(name, parent);
        go->transform()->SetLocalPosition(pos);
        return go->AddComponent<C>();
    }
    // Keeps the order of the query result, so comparing names also checks the sorting.
    static std::vector<std::string> NamesOf(const std::vector<Collider2D*>& v) {
        std::vector<std::string> out;
        for (auto* c : v) out.push_back(c->name());
        return out;
    }
};

}  // namespace

TEST_F(Physics2DTest, EachShapeAnswersPointCircleAndBoxQueries) {
    auto* box = Make<BoxCollider2D>("box", {0, 0, 0});
    box->SetSize({2, 1});  // x -1..1, y -0.5..0.5
    auto* circle = Make<CircleCollider2D>("circle", {5, 0, 0});
    circle->SetRadius(1);
    auto* tri = Make<PolygonCollider2D>("tri", {10, 0, 0});
    tri->SetPoints({{0, 0}, {2, 0}, {0, 2}});

    // The queries run while this array is being filled, so all three colliders must be set up
    // first. From (2.5, 0) the box edge at x 1 and the circle edge at x 4 are both 1.5 away:
    // radius 1.6 reaches both, 1.4 neither. The point (5.7, 0.7) is 0.99 from the circle's centre,
    // (5.8, 0.8) is 1.13.
    struct Case {
        const char* what;
        std::vector<Collider2D*> got;
        Names want;
    } cases[] = {
        {"point in box", Physics2D::OverlapPointAll({0.9f, 0.4f}), {"box"}},
        {"point outside box", Physics2D::OverlapPointAll({1.1f, 0}), {}},
        {"point in circle", Physics2D::OverlapPointAll({5.7f, 0.7f}), {"circle"}},
        {"point outside circle (in its bounds)", Physics2D::OverlapPointAll({5.8f, 0.8f}), {}},
        {"point in triangle", Physics2D::OverlapPointAll({10.5f, 0.5f}), {"tri"}},
        {"point beyond the hypotenuse", Physics2D::OverlapPointAll({11.2f, 1.2f}), {}},
        {"circle nearer the circle", Physics2D::OverlapCircleAll({3, 0}, 2.05f), {"circle", "box"}},
        {"equally near: creation order", Physics2D::OverlapCircleAll({2.5f, 0}, 1.6f), {"box", "circle"}},
        {"circle in the gap", Physics2D::OverlapCircleAll({2.5f, 0}, 1.4f), {}},
        {"wide box over all", Physics2D::OverlapBoxAll({5, 0}, {20, 1}, 0), {"circle", "box", "tri"}},
    };
    for (auto& c : cases) EXPECT_EQ(NamesOf(c.got), c.want) << c.what;
}

TEST_F(Physics2DTest, RotatedQueryBoxAndTurnedScaledObjects) {
    auto* thin = Make<BoxCollider2D>("thin", {0, 3, 0});
    thin->SetSize({0.2f, 0.2f});
    // A 1 x 8 query box at the origin reaches (0, 3) only along y: unturned, or an
    // 8 x 1 box turned by 90 degrees; turned by 45 degrees it passes beside it.
    EXPECT_TRUE(Physics2D::OverlapBoxAll({0, 0}, {1, 8}, 0).size() == 1);
    EXPECT_TRUE(Physics2D::OverlapBoxAll({0, 0}, {8, 1}, 0).empty());
    // Turned by 45 degrees, the box's long axis passes about 2.1 from (0, 3), far more than its
    // half width of 0.5.
    EXPECT_TRUE(Physics2D::OverlapBoxAll({0, 0}, {1, 8}, 45).empty());
    EXPECT_EQ(Physics2D::OverlapBoxAll({0, 0}, {8, 1}, 90).size(), 1u);

    // A collider follows its object's rotation and world scale (through a parent).
    GameObject* parent = engine.CreateObject("parent");
    parent->transform()->SetLocalScale({3, 1, 1});
    auto* bar = Make<BoxCollider2D>("bar", {20, 0, 0}, parent->transform());  // world x 60
    bar->SetSize({1, 0.2f});                                                  // world 3 x 0.2
    // The bar is 3 long around x 60, so it spans 58.5 to 61.5. In y it reaches only 0.1, which is
    // why the next point misses.
    EXPECT_EQ(Physics2D::OverlapPoint({61.4f, 0}), bar);
    EXPECT_EQ(Physics2D::OverlapPoint({60, 1.4f}), nullptr);
    // Turned by 90 degrees: the shape is scaled by the object's world scale (3, 1), then
    // turned, so the 3-long bar now lies along y.
    bar->transform()->SetLocalEulerAngles({0, 0, 90});
    EXPECT_EQ(Physics2D::OverlapPoint({61.4f, 0}), nullptr);
    EXPECT_EQ(Physics2D::OverlapPoint({60, 1.4f}), bar);
}

TEST_F(Physics2DTest, CollidersFollowMovesEnableDisableAndDestruction) {
    auto* c = Make<CircleCollider2D>("c", {0, 0, 0});
    EXPECT_EQ(Physics2D::OverlapPoint({0, 0}), c);
    c->transform()->SetLocalPosition({10, 0, 0});
    EXPECT_EQ(Physics2D::OverlapPoint({0, 0}), nullptr);
    EXPECT_EQ(Physics2D::OverlapPoint({10, 0}), c);
    c->SetRadius(3);
    // With radius 3 the circle covers x 7 to 13.
    EXPECT_EQ(Physics2D::OverlapPoint({12.5f, 0}), c);

    c->SetEnabled(false);
    EXPECT_EQ(Physics2D::OverlapPoint({10, 0}), nullptr);
    c->SetEnabled(true);
    EXPECT_EQ(Physics2D::OverlapPoint({10, 0}), c);
    // Turning off the object hides its collider just as disabling the collider itself does.
    c->gameObject()->SetActive(false);
    EXPECT_EQ(Physics2D::OverlapPoint({10, 0}), nullptr);
    c->gameObject()->SetActive(true);
    EXPECT_EQ(Physics2D::OverlapPoint({10, 0}), c);

    engine.Destroy(c->gameObject());
    // The query is made only after a step, so the test does not promise that Destroy takes effect
    // at once.
    engine.Step();
    EXPECT_EQ(Physics2D::OverlapPoint({10, 0}), nullptr);
}

TEST_F(Physics2DTest, LayerMaskDepthRangeAndStableOrder) {
    auto* far = Make<CircleCollider2D>("far", {0.5f, 0, 0});
    auto* nearA = Make<CircleCollider2D>("nearA", {0, 0, 0});
    auto* nearB = Make<CircleCollider2D>("nearB", {0, 0, 50});
    auto* other = Make<CircleCollider2D>("other", {0, 0, -200});
    other->gameObject()->layer = 5;
    (void)far;
    (void)nearA;
    (void)nearB;
    // "far" was created first yet comes last, so nearness outranks creation order. The other three
    // share x and y, and their different z does not affect the ranking.
    EXPECT_EQ(NamesOf(Physics2D::OverlapPointAll({0, 0})), (Names{"nearA", "nearB", "other", "far"}));
    // The mask has one bit per layer, so 1 << 5 selects layer 5 alone.
    EXPECT_EQ(NamesOf(Physics2D::OverlapPointAll({0, 0}, 1 << 5)), (Names{"other"}));
    EXPECT_EQ(NamesOf(Physics2D::OverlapPointAll({0, 0}, ~(1 << 5))), (Names{"nearA", "nearB", "far"}));
    // The last two arguments limit z. "nearB" at 50 is just outside 49 and returns with 50 in the
    // next check, so the upper limit is inclusive.
    EXPECT_EQ(NamesOf(Physics2D::OverlapPointAll({0, 0}, Physics2D::kAllLayers, -100, 49)), (Names{"nearA", "far"}));
    EXPECT_EQ(NamesOf(Physics2D::OverlapPointAll({0, 0}, Physics2D::kAllLayers, -100, 50)),
              (Names{"nearA", "nearB", "far"}));
    EXPECT_EQ(Physics2D::OverlapPoint({0, 0})->name(), "nearA");
    EXPECT_EQ(Physics2D::OverlapPointAll({0, 0}, 0).size(), 0u);
}

TEST_F(Physics2DTest, ConcaveAndDegenerateOutlines) {
    auto* l = Make<PolygonCollider2D>("L", {0, 0, 0});
    l->SetPoints({{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}});  // an L, clockwise-free
    EXPECT_EQ(Physics2D::OverlapPoint({2.5f, 0.5f}), l);
    EXPECT_EQ(Physics2D::OverlapPoint({0.5f, 2.5f}), l);
    // (2, 2) lies within the outline's 3 x 3 bounds, so a test of the bounds alone would wrongly
    // hit.
    EXPECT_EQ(Physics2D::OverlapPoint({2, 2}), nullptr);  // the notch
    auto* flat = Make<PolygonCollider2D>("flat", {10, 0, 0});
    // Three points on one line enclose no area. The circle below is centred on that line and still
    // finds nothing, and the bounds have width 0 although the points span 2.
    flat->SetPoints({{0, 0}, {1, 0}, {2, 0}});
    EXPECT_EQ(Physics2D::OverlapCircle({11, 0}, 0.5f), nullptr);
    EXPECT_EQ(flat->bounds().width, 0.f);
}
