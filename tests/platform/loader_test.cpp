#include <gtest/gtest.h>

#include "Probe.h"
#include "TestWorld.h"
#include "platform/scene/SceneError.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"

namespace outpost::testing {
namespace {

class Holder : public Component {
public:
    int count = 0;
    float speed = 0;
    bool flag = false;
    std::string label;
    Vec3 offset{0};
    Color tint;
    TextAlign align = TextAlign::Left;
    Ref<SceneObject> target;
    Ref<Text> text;
    std::vector<Ref<SceneObject>> list;
    Template prefab;
    Event onDone;
    LayerMask mask;

    static void Reflect(Reflection<Holder>& r) {
        r.Field("count", &Holder::count);
        r.Field("speed", &Holder::speed);
        r.Field("flag", &Holder::flag);
        r.Field("label", &Holder::label);
        r.Field("offset", &Holder::offset);
        r.Field("tint", &Holder::tint);
        r.Field("align", &Holder::align);
        r.Field("target", &Holder::target);
        r.Field("text", &Holder::text);
        r.Field("list", &Holder::list);
        r.Field("prefab", &Holder::prefab);
        r.Field("onDone", &Holder::onDone);
        r.Field("mask", &Holder::mask);
    }
};

class Loader : public ::testing::Test {
protected:
    void SetUp() override {
        world = MakeWorld();
        RegisterProbes(*world);
        world->types.Register<Holder>("Holder");
        world->templates.Put("templates/unit.json", R"({
            "name": "Unit", "components": [ { "type": "Probe", "tag": "unit" } ],
            "children": [ { "name": "Gun", "position": [0, 1, 0],
                            "components": [ { "type": "Holder", "target": { "ref": "." }, "count": 1 } ] } ] })");
    }
    Scene& scene() { return world->scene(); }
    std::unique_ptr<World> world;
};

constexpr const char* kGood = R"(// comments are welcome
{ "layers": ["Default", "Enemy", "Player"],
  "objects": [
    { "name": "Root", "layer": "Enemy", "position": [1, 2, 3], "rotation": [0, 90, 0],
      "components": [ { "type": "Holder", "count": 7, "speed": 2.5, "flag": true, "label": "hi",
                        "offset": [1, 0, -1], "tint": "#ff000080", "align": "Right",
                        "target": { "ref": "Other" }, "text": { "ref": "Other/Label", "component": "Text" },
                        "list": [ { "ref": "Other" }, null ], "prefab": "templates/unit.json",
                        "onDone": [ { "target": "Other", "component": "Probe", "method": "Add", "args": [5] } ],
                        "mask": ["Enemy", "Player"] } ] },
    { "name": "Other", "components": [ { "type": "Probe" } ],
      "children": [ { "name": "Label", "components": [ { "type": "Text", "text": "x" } ] } ] },
    { "template": "templates/unit.json", "name": "Placed", "position": [5, 0, 0],
      "components": [ { "type": "Probe", "tag": "placed" } ],
      "overrides": { "Gun": { "position": [0, 2, 0], "components": [ { "type": "Holder", "count": 9 } ] } } }
  ] })";

TEST_F(Loader, AGoodFileSetsEveryKindOfField) {
    scene().LoadFromString(kGood, "good.json");
    SceneObject* root = scene().Find("Root");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->layer, 1);
    EXPECT_NEAR(root->transform.Forward().x, 1.0f, 1e-5f);
    auto* h = root->GetComponent<Holder>();
    EXPECT_EQ(h->count, 7);
    EXPECT_FLOAT_EQ(h->speed, 2.5f);
    EXPECT_TRUE(h->flag);
    EXPECT_EQ(h->label, "hi");
    EXPECT_EQ(h->offset, Vec3(1, 0, -1));
    EXPECT_NEAR(h->tint.a, 128 / 255.0f, 1e-6f);
    EXPECT_EQ(h->align, TextAlign::Right);
    EXPECT_EQ(h->target.Get(), scene().Find("Other"));
    EXPECT_EQ(h->text->text, "x");
    ASSERT_EQ(h->list.size(), 2u);
    EXPECT_EQ(h->list[1], nullptr);
    EXPECT_TRUE(h->mask.Contains(1) && h->mask.Contains(2) && !h->mask.Contains(0));
    h->onDone.Invoke();
    EXPECT_EQ(scene().Find("Other")->GetComponent<Probe>()->calls, 5);

    // The placed template with its overrides; "." inside it is the root of its own copy.
    SceneObject* placed = scene().Find("Placed");
    EXPECT_EQ(placed->GetComponent<Probe>()->tag, "placed");
    EXPECT_EQ(placed->Find("Gun")->transform.localPosition, Vec3(0, 2, 0));
    EXPECT_EQ(placed->Find("Gun")->GetComponent<Holder>()->count, 9);
    EXPECT_EQ(placed->Find("Gun")->GetComponent<Holder>()->target.Get(), placed);

    // Instantiating at run time: hooks run inside the call, references stay inside the copy.
    world->AppState<ProbeLog>().Clear();
    SceneObject* copy = scene().Instantiate(h->prefab, Vec3(0, 0, 10), Quat(1, 0, 0, 0));
    EXPECT_EQ(world->AppState<ProbeLog>().entries, (std::vector<std::string>{"unit:create", "unit:enable"}));
    EXPECT_EQ(copy->Find("Gun")->GetComponent<Holder>()->target.Get(), copy);
    EXPECT_EQ(copy->Find("Gun")->transform.Position(), Vec3(0, 1, 10));
    Step(scene(), 1);
    EXPECT_EQ(world->AppState<ProbeLog>().entries.back(), "unit:start");
}

struct BadCase {
    const char* name;
    const char* objects;  // the "objects" list
    const char* expect;   // part of the one error message
};

class BadFiles : public Loader, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadFiles, StopLoadingWithAnErrorThatSaysWhere) {
    const BadCase& c = GetParam();
    const std::string text = std::string(R"({ "layers": ["Default"], "objects": )") + c.objects + "}";
    try {
        scene().LoadFromString(text, "bad.json");
        FAIL() << "loaded a bad file";
    } catch (const SceneError& e) {
        const std::string msg = e.what();
        EXPECT_NE(msg.find("bad.json"), std::string::npos) << msg;
        EXPECT_NE(msg.find(c.expect), std::string::npos) << msg;
    }
    EXPECT_EQ(scene().ObjectCount(), 0u) << "a failed load leaves nothing behind";
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadFiles,
    ::testing::Values(
        BadCase{"NotJson", "[ {", "not valid JSON"},
        BadCase{"UnknownType", R"([{"name":"A","components":[{"type":"Nope"}]}])",
                "$.objects[0].components[0] (object 'A'): unknown component type 'Nope'"},
        BadCase{"UnknownField", R"([{"name":"A","components":[{"type":"Holder","cont":1}]}])",
                "object 'A', field 'Holder.cont'): unknown field 'cont'"},
        BadCase{"WrongFieldType", R"([{"name":"A","components":[{"type":"Holder","count":"7"}]}])",
                "$.objects[0].components[0].count (object 'A', field 'Holder.count'): expected a whole number"},
        BadCase{"BadEnum", R"([{"name":"A","components":[{"type":"Holder","align":"Middle"}]}])",
                "unknown value 'Middle'"},
        BadCase{"MissingRef", R"([{"name":"A","components":[{"type":"Holder","target":{"ref":"Ghost"}}]}])",
                "no object at path 'Ghost'"},
        BadCase{"RefWithoutComponent",
                R"([{"name":"A","components":[{"type":"Holder","text":{"ref":"A"}}]}])",
                "has no component of the referenced type"},
        BadCase{"UnknownMethod",
                R"([{"name":"A","components":[{"type":"Probe"},{"type":"Holder","onDone":[{"target":"A","component":"Probe","method":"Pong"}]}]}])",
                "unknown operation 'Pong' of Probe"},
        BadCase{"WrongArgCount",
                R"([{"name":"A","components":[{"type":"Probe"},{"type":"Holder","onDone":[{"target":"A","component":"Probe","method":"Add"}]}]}])",
                "takes 1 argument(s), 0 given"},
        BadCase{"UnknownLayer", R"([{"name":"A","layer":"Sky"}])", "unknown layer 'Sky'"},
        BadCase{"UnknownObjectKey", R"([{"name":"A","possition":[0,0,0]}])", "unknown object key 'possition'"},
        BadCase{"MissingTemplate", R"([{"template":"templates/none.json"}])", "none.json: cannot be read"},
        BadCase{"TemplateOutsideAssets", R"([{"template":"../etc/passwd"}])", "stay inside the assets folder"},
        BadCase{"DuplicateKeyedName",
                R"([{"name":"Site","components":[{"type":"KeyedProbe"}]},{"name":"Base","children":[{"name":"Site","components":[{"type":"KeyedProbe"}]}]}])",
                "'Site' keys saved progress and is already used by 'Site'"}),
    [](const ::testing::TestParamInfo<BadCase>& i) { return i.param.name; });

TEST_F(Loader, ABadTemplateFieldStopsTheLoadNotALaterSpawn) {
    world->templates.Put("templates/broken.json", R"({ "name": "B", "components": [ { "type": "Nope" } ] })");
    EXPECT_THROW(scene().LoadFromString(R"({ "objects": [ { "name": "A",
        "components": [ { "type": "Holder", "prefab": "templates/broken.json" } ] } ] })"),
                 SceneError);
}

TEST_F(Loader, EventsCallTheirTargetsWhateverTheirActiveState) {
    scene().LoadFromString(R"({ "objects": [
      { "name": "Button", "components": [ { "type": "Button", "onClick": [
          { "target": "Panel", "component": "Probe", "method": "Ping" },
          { "target": "Panel", "component": "Probe", "method": "SetTag", "args": ["clicked"] },
          { "target": "Panel", "component": "SceneObject", "method": "SetActive", "args": [true] } ] } ] },
      { "name": "Panel", "active": false, "components": [ { "type": "Probe" } ] } ] })");
    auto* button = scene().Find("Button")->GetComponent<Button>();
    button->Click();
    auto* probe = scene().Find("Panel")->GetComponent<Probe>();
    EXPECT_EQ(probe->calls, 1);
    EXPECT_EQ(probe->tag, "clicked");
    EXPECT_TRUE(scene().Find("Panel")->ActiveSelf());  // the object itself can be shown or hidden
    button->interactable = false;
    button->Click();
    EXPECT_EQ(probe->calls, 1);

    // The listener's component is kept between calls, and found again once it is replaced.
    button->interactable = true;
    SceneObject* panel = scene().Find("Panel");
    scene().Destroy(probe);
    Step(scene(), 1);
    auto* fresh = panel->AddComponent<Probe>();
    button->Click();
    EXPECT_EQ(fresh->calls, 1);
}

}  // namespace
}  // namespace outpost::testing
