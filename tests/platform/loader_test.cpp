/*
 * Loads scene texts and templates and checks that values land in the fields they name, or that a
 * faulty text throws a SceneError that says what is wrong and leaves the scene empty. Holder
 * reflects fields of many kinds, so one object exercises many of the loader's conversions.
 * Templates are put into the world's store before a scene is loaded, because scene texts and
 * prefab fields refer to them by path. Bad input mostly runs through tables whose rows hold a
 * piece of the expected message. The final test follows events from a button to the objects that
 * listen to it.
 */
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
    // The defaults differ from what the good file sets, such as 0 against 7 for the count and Left
    // against Right for the alignment, so a field the loader passed over shows up in the checks.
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

    // The strings are the keys a scene file may use. A key that is not listed here is an error, so
    // a new member needs its line before a file can set it.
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
        // The gun's target is ".", the root of whatever copy it belongs to. Tests use it to see
        // that references do not point into another copy.
        world->templates.Put("templates/unit.json", R"({
            "name": "Unit", "components": [ { "type": "Probe", "tag": "unit" } ],
            "children": [ { "name": "Gun", "position": [0, 1, 0],
                            "components": [ { "type": "Holder", "target": { "ref": "." }, "count": 1 } ] } ] })");
    }
    Scene& scene() { return world->scene(); }
    std::unique_ptr<World> world;
};

// Root refers to Other, which comes later in the text, so references can be resolved only once all
// objects are made. The list of layers fixes their indices: Default is 0, Enemy 1 and Player 2.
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
    // A turn of 90 degrees about y brings the forward direction onto +x. The tolerance absorbs the
    // rounding of the rotation.
    EXPECT_NEAR(root->transform.Forward().x, 1.0f, 1e-5f);
    auto* h = root->GetComponent<Holder>();
    EXPECT_EQ(h->count, 7);
    EXPECT_FLOAT_EQ(h->speed, 2.5f);
    EXPECT_TRUE(h->flag);
    EXPECT_EQ(h->label, "hi");
    EXPECT_EQ(h->offset, Vec3(1, 0, -1));
    // The last two hex digits are the alpha: 80 is 128, and 128 / 255 is about 0.502.
    EXPECT_NEAR(h->tint.a, 128 / 255.0f, 1e-6f);
    EXPECT_EQ(h->align, TextAlign::Right);
    EXPECT_EQ(h->target.Get(), scene().Find("Other"));
    EXPECT_EQ(h->text->text, "x");
    // A null in the list keeps its place as an empty reference instead of being dropped, so later
    // entries would keep their index.
    ASSERT_EQ(h->list.size(), 2u);
    EXPECT_EQ(h->list[1], nullptr);
    // The mask is written as layer names and holds their indices, 1 and 2. Default was not named
    // and must be absent.
    EXPECT_TRUE(h->mask.Contains(1) && h->mask.Contains(2) && !h->mask.Contains(0));
    // The listener calls Add on Other's probe with the argument 5 from the file, so both the
    // target and the argument are checked.
    h->onDone.Invoke();
    EXPECT_EQ(scene().Find("Other")->GetComponent<Probe>()->calls, 5);

    // The placed template with its overrides; "." inside it is the root of its own copy.
    SceneObject* placed = scene().Find("Placed");
    // The entry's Probe is laid over the one in the template, so the tag changes from "unit" to
    // "placed".
    EXPECT_EQ(placed->GetComponent<Probe>()->tag, "placed");
    EXPECT_EQ(placed->Find("Gun")->transform.localPosition, Vec3(0, 2, 0));
    EXPECT_EQ(placed->Find("Gun")->GetComponent<Holder>()->count, 9);
    // The override for Gun sets only its count, so the target written in the template must still
    // be there.
    EXPECT_EQ(placed->Find("Gun")->GetComponent<Holder>()->target.Get(), placed);

    // Instantiating at run time: hooks run inside the call, references stay inside the copy.
    world->AppState<ProbeLog>().Clear();
    // The copy is made from the template as stored, not from Placed. Its gun therefore sits at
    // height 1, not at the overridden 2, and is found at (0, 1, 10) under a root at (0, 0, 10).
    SceneObject* copy = scene().Instantiate(h->prefab, Vec3(0, 0, 10), Quat(1, 0, 0, 0));
    // The start hook is not part of the call. It comes with the step below.
    EXPECT_EQ(world->AppState<ProbeLog>().entries, (std::vector<std::string>{"unit:create", "unit:enable"}));
    EXPECT_EQ(copy->Find("Gun")->GetComponent<Holder>()->target.Get(), copy);
    EXPECT_EQ(copy->Find("Gun")->transform.Position(), Vec3(0, 1, 10));
    Step(scene(), 1);
    EXPECT_EQ(world->AppState<ProbeLog>().entries.back(), "unit:start");
}

struct BadCase {
    // Becomes part of the test's name, so it must be unique and made of characters the test
    // framework accepts there.
    const char* name;
    const char* objects;  // the "objects" list
    const char* expect;   // part of the one error message
};

class BadFiles : public Loader, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadFiles, StopLoadingWithAnErrorThatSaysWhere) {
    const BadCase& c = GetParam();
    // Default is the only layer declared, which is what makes "Sky" unknown.
    const std::string text = std::string(R"({ "layers": ["Default"], "objects": )") + c.objects + "}";
    try {
        // The second argument is just the name under which errors report this text.
        scene().LoadFromString(text, "bad.json");
        FAIL() << "loaded a bad file";
    } catch (const SceneError& e) {
        const std::string msg = e.what();
        EXPECT_NE(msg.find("bad.json"), std::string::npos) << msg;
        EXPECT_NE(msg.find(c.expect), std::string::npos) << msg;
    }
    // Some rows have valid objects ahead of the fault, such as the first Site in
    // DuplicateKeyedName, and those must be gone as well.
    EXPECT_EQ(scene().ObjectCount(), 0u) << "a failed load leaves nothing behind";
}

// Two rows mark the limits of whole numbers. 18446744073709551615 is 2^64 - 1 and does not fit a
// signed 64-bit integer. 4294967296 is 2^32, which fits 64 bits but would turn into 0 if it were
// cut down to a 32-bit int.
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
        BadCase{"OverrideTypeNotAName", R"([{"template":"templates/unit.json","components":[{"type":7}]}])",
                "bad.json: at $.objects[0].components[0].type: \"type\" must be a component type name"},
        BadCase{"OverrideIndexNotANumber",
                R"([{"template":"templates/unit.json","components":[{"type":"Probe","index":"first"}]}])",
                "bad.json: at $.objects[0].components[0].index: \"index\" must be a whole number"},
        BadCase{"OverrideIndexNegative",
                R"([{"template":"templates/unit.json","components":[{"type":"Probe","index":-1}]}])",
                "bad.json: at $.objects[0].components[0].index: \"index\" must be a whole number"},
        BadCase{"WholeNumberBeyondInt64",
                R"([{"name":"A","components":[{"type":"Holder","count":18446744073709551615}]}])",
                "$.objects[0].components[0].count (object 'A', field 'Holder.count'): whole number out of range"},
        BadCase{"WholeNumberBeyondInt",
                R"([{"name":"A","components":[{"type":"Holder","count":4294967296}]}])",
                "field 'Holder.count'): whole number out of range"},
        BadCase{"DuplicateKeyedName",
                R"([{"name":"Site","components":[{"type":"KeyedProbe"}]},{"name":"Base","children":[{"name":"Site","components":[{"type":"KeyedProbe"}]}]}])",
                "'Site' keys saved progress and is already used by 'Site'"}),
    [](const ::testing::TestParamInfo<BadCase>& i) { return i.param.name; });

// An error inside an included template names the template's file and the path in it; one in
// what the including entry lays over the template names the including file and its path.
TEST_F(Loader, ErrorsNameTheFileAndPathWhereTheFaultIsWritten) {
    // Lead is correct and Medic is not, so the reported path must hold index 1 and not just the
    // first child.
    world->templates.Put("templates/squad.json", R"({ "name": "Squad", "children": [
        { "name": "Lead", "components": [ { "type": "Holder", "count": 1 } ] },
        { "name": "Medic", "components": [ { "type": "Holder", "count": "two" } ] } ] })");
    // Includes the squad under another name. Errors then show Guards in the object's path, while
    // the file and the JSON path are still those of the squad.
    world->templates.Put("templates/camp.json", R"({ "name": "Camp", "children": [
        { "name": "Tent" }, { "template": "templates/squad.json", "name": "Guards" } ] })");
    struct Case {
        const char* name;
        const char* objects;
        const char* expect;
    };
    // Each expected message has two paths. The one after "at" starts from $ of the file where the
    // fault is written, and the one in brackets is the object's place in the finished scene, such
    // as 'Base/Squad/Medic'.
    const Case cases[] = {
        {"in the template", R"([{"name":"Base","children":[{"template":"templates/squad.json"}]}])",
         "templates/squad.json: at $.children[1].components[0].count (object 'Base/Squad/Medic', field "
         "'Holder.count'): expected a whole number"},
        {"in a template the template includes", R"([{"template":"templates/camp.json"}])",
         "templates/squad.json: at $.children[1].components[0].count (object 'Camp/Guards/Medic'"},
        {"in a component the entry overrides",
         R"([{"template":"templates/unit.json","overrides":{"Gun":{"components":[{"type":"Holder","count":"x"}]}}}])",
         "bad.json: at $.objects[0].overrides[\"Gun\"].components[0].count (object 'Unit/Gun'"},
        {"in a key the entry replaces", R"([{"template":"templates/unit.json","position":[0,"up",0]}])",
         "bad.json: at $.objects[0].position"},
        {"in a child the entry adds",
         R"([{"name":"Base","children":[{"template":"templates/unit.json","children":[{"name":"Flag","possition":1}]}]}])",
         "bad.json: at $.objects[0].children[0].children[0].possition (object 'Base/Unit'"},
        {"in a component the entry adds",
         R"([{"template":"templates/unit.json","components":[{"type":"Holder","speed":"fast"}]}])",
         "bad.json: at $.objects[0].components[0].speed"},
        {"in what an included template's entry overrides",
         R"([{"template":"templates/camp.json","overrides":{"Guards":{"components":[{"type":"Holder","flag":3}]}}}])",
         "bad.json: at $.objects[0].overrides[\"Guards\"].components[0].flag"},
    };
    // One scene serves all rows, which works because a failed load leaves it empty. ADD_FAILURE
    // lets the remaining rows run, where FAIL would leave the test.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            scene().LoadFromString(std::string(R"({ "objects": )") + c.objects + "}", "bad.json");
            ADD_FAILURE() << "loaded a bad file";
        } catch (const SceneError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expect), std::string::npos) << e.what();
        }
        EXPECT_EQ(scene().ObjectCount(), 0u);
    }
}

// Nesting that once drove the loader's recursive copies off the stack: any file, nested any
// way, stops at the depth limit with an error of that file.
TEST_F(Loader, DeepNestingIsAnErrorOfTheFileNotACrash) {
    auto repeat = [](const std::string& s, size_t n) {
        std::string out;
        // The results reach millions of characters, as 100000 openings of 24 characters each do,
        // so the space is taken once.
        out.reserve(s.size() * n);
        for (size_t i = 0; i < n; ++i) out += s;
        return out;
    };
    const size_t objects = 100000, arrays = 1000000;
    // The brackets balance, so this is valid JSON and depth is its only fault.
    const std::string deepObjects =
        repeat(R"({"name":"A","children":[)", objects) + "{}" + repeat("]}", objects);
    const std::string deepArray = repeat("[", arrays) + repeat("]", arrays);
    // A list is also the wrong type for a label. The depth must be reported first, before the
    // field is converted.
    const std::string deepField = R"({"name":"A","components":[{"type":"Holder","label":)" + deepArray + "}]}";
    // Within the JSON limit, but each level a template deeper than objects may nest.
    world->templates.Put("templates/tall.json",
                         repeat(R"({"name":"T","children":[)", 40) + "{}" + repeat("]}", 40));
    // Neither part is too deep alone. The 30 objects here and the 41 of the template, its
    // innermost empty object included, make 71 levels, which is beyond the 64 allowed.
    const std::string tall = repeat(R"({"name":"S","children":[)", 30) + R"({"template":"templates/tall.json"})" +
                             repeat("]}", 30);
    struct Case {
        const char* name;
        std::string scene;
        std::string expect;
    };
    const Case cases[] = {
        {"objects", R"({"objects":[)" + deepObjects + "]}", "deep.json: lists and objects nest deeper than"},
        {"a field", R"({"objects":[)" + deepField + "]}", "deep.json: lists and objects nest deeper than"},
        {"a setting", R"({"navigation":)" + deepArray + R"(,"objects":[]})", "deep.json: lists and objects nest"},
        {"a template in a scene", R"({"objects":[)" + tall + "]}", "objects nest deeper than 64 levels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            scene().LoadFromString(c.scene, "deep.json");
            ADD_FAILURE() << "loaded";
        } catch (const SceneError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expect), std::string::npos) << e.what();
        }
        EXPECT_EQ(scene().ObjectCount(), 0u);
    }
    // A template is checked for depth as it is put in the store, so the error comes before any
    // scene uses it and names the template's file.
    for (const std::string& text : {deepObjects, deepField}) {
        try {
            world->templates.Put("templates/deep.json", text);
            ADD_FAILURE() << "took a template nested too deep";
        } catch (const SceneError& e) {
            EXPECT_NE(std::string(e.what()).find("templates/deep.json: lists and objects nest deeper"),
                      std::string::npos)
                << e.what();
        }
    }
}

TEST_F(Loader, ABadTemplateFieldStopsTheLoadNotALaterSpawn) {
    // Storing this succeeds, since the call stands outside EXPECT_THROW: the unknown type is
    // noticed only when a scene refers to the template. The prefab field is never instantiated
    // here, so the load itself must look into it.
    world->templates.Put("templates/broken.json", R"({ "name": "B", "components": [ { "type": "Nope" } ] })");
    EXPECT_THROW(scene().LoadFromString(R"({ "objects": [ { "name": "A",
        "components": [ { "type": "Holder", "prefab": "templates/broken.json" } ] } ] })"),
                 SceneError);
}

TEST_F(Loader, EventsCallTheirTargetsWhateverTheirActiveState) {
    // The panel is inactive, yet all three listeners must reach it. The component name
    // "SceneObject" addresses the object itself rather than one of its components.
    scene().LoadFromString(R"({ "objects": [
      { "name": "Button", "components": [ { "type": "Button", "onClick": [
          { "target": "Panel", "component": "Probe", "method": "Ping" },
          { "target": "Panel", "component": "Probe", "method": "SetTag", "args": ["clicked"] },
          { "target": "Panel", "component": "SceneObject", "method": "SetActive", "args": [true] } ] } ] },
      { "name": "Panel", "active": false, "components": [ { "type": "Probe" } ] } ] })");
    auto* button = scene().Find("Button")->GetComponent<Button>();
    button->Click();
    auto* probe = scene().Find("Panel")->GetComponent<Probe>();
    // Only Ping raises the count. SetTag and SetActive show in the two checks that follow.
    EXPECT_EQ(probe->calls, 1);
    EXPECT_EQ(probe->tag, "clicked");
    EXPECT_TRUE(scene().Find("Panel")->ActiveSelf());  // the object itself can be shown or hidden
    // A button that is not interactable ignores the click, so the count stays at 1.
    button->interactable = false;
    button->Click();
    EXPECT_EQ(probe->calls, 1);

    // The listener's component is kept between calls, and found again once it is replaced.
    button->interactable = true;
    // Fetched as an object because probe dangles after the step below, while the panel lives on.
    SceneObject* panel = scene().Find("Panel");
    scene().Destroy(probe);
    Step(scene(), 1);
    // The replacement has the same type on the same object, so the listener's target and component
    // name lead to it once the kept component is gone. A count of 1 shows that the click reached
    // the new probe.
    auto* fresh = panel->AddComponent<Probe>();
    button->Click();
    EXPECT_EQ(fresh->calls, 1);
}

}  // namespace
}  // namespace outpost::testing
