// A seeded random script of edits on the sample level, run through the program's own edit
// commands and object window, then saved, read back by a decoder of its own and compared with
// what the script should have made.
//
// The script keeps its own account of every object (name, model block, placement, the text
// of its values) and works out by itself what each command must do: which objects a move or
// warp takes along, the names and places of copies, which objects a delete keeps, what an
// edit of the values text changes. After the save it checks that the region list and the value
// table hold exactly that, that every block the save must not touch is as it was, and that a
// second save writes the same bytes.
//
// Shared by the CI test (a few hundred seeds) and a benchmark-style run of many more.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "fixtures/scene_reset.h"
#include "gl/headless_gl.h"
#include "levelfiles/grf_file.h"
#include "levelfiles/level_files.h"
#include "levelfiles/level_location.h"
#include "levelfiles/load_options.h"
#include "levelfiles/model.h"
#include "levelfiles/model_cache.h"
#include "levelfiles/pid_file.h"
#include "levelfiles/stat_counters.h"
#include "levelfiles/texture_cache.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "platform/scripted_platform.h"
#include "render/camera.h"
#include "render/level_load.h"
#include "render/terrain/terrain_height.h"
#include "sample/sample_level.h"
#include "scene/instance.h"
#include "scene/instance_placement.h"
#include "scene/level_save.h"
#include "scene/level_state.h"
#include "scene/object_window_logic.h"
#include "scene/scene_build.h"
#include "scene/scene_edit.h"
#include "scene/scene_lists.h"
#include "scene/selection.h"
#include "scene/selection_ops.h"
#include "scene/value_table.h"
#include "scene/value_text_print.h"
#include "scene/value_tree.h"
#include "scene/view_settings.h"

namespace edit_script {

// Everything a level load and its edits leave behind, cleared.
inline void ResetProgram() {
    // The state cleared here is global to the process, so a Run calls this both before loading and
    // after its last check, and one seed's leftovers cannot reach the next.
    ResetSceneBuildState();
    ResetCamera();
    ResetViewSettings();
    ResetTerrainHeightField();
    ResetLevelLoad();
    ResetSceneEdit();
    ResetSelection();
    ResetObjectWindowLogic();
    ResetObjectWindowState();
}

// Binary mode keeps the bytes exact for comparing two saves. A file that cannot be opened reads as
// an empty string, not as an error.
inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncating matters because seeds reuse the same directory: a longer file from an earlier save
// would otherwise leave its tail behind the new bytes.
inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// The object window as the script sees it: what was printed, and the text it hands back.
class Window : public ObjectWindowSink {
public:
    // Opening starts a fresh print and Insert appends to it, so text may arrive in several pieces.
    void Open() override { text.clear(); }
    void Insert(const std::string& t) override { text += t; }
    void ScrollTop() override {}
    std::string text;
};

// Held through a shared_ptr by the objects that show the same values, so an accepted edit made
// through one of them changes the expected text of the others too.
struct Group {
    std::string text;  // the group as the window prints it ("\n" line ends)
};

// The expected state of one instance. The pointer ties it to the program's own object and is null
// only while Duplicate waits for the copy to be made; after the save, objects are matched by name
// instead.
struct Object {
    Instance* instance = nullptr;
    std::string name;
    uint32_t model = 0;
    Vec3 position{};
    Vec3 rotation{};
    float scale = 1.0f;
    // Decides what the save must write: the current position once a move, warp or copy has set it,
    // otherwise the position read from the region entry.
    bool moved = false;
    Vec3 storedPosition{};  // the entry's own position, written while not moved
    std::shared_ptr<Group> group;
};

// One seed's script from load to final check. Commands work out their effect on objects_ and pass
// the same inputs to the program; apart from names, selections and the values text, differences
// surface in SaveAndCheck. The installed hooks capture this, so the Run must stay alive and in
// place while the program can call them.
class Run {
public:
    // The seed fixes the random draws, so a reported seed can be run again. Adding, removing or
    // reordering a draw changes the rest of the script for that seed.
    Run(const std::string& dir, uint32_t seed) : dir_(dir), rng_(seed) {}

    // Runs the whole script; every difference found is added to `problems`.
    void Execute(std::vector<std::string>& problems) {
        problems_ = &problems;
        if (!Load())
            return;
        // The remainder is 0 to 29, which gives 20 to 49 steps.
        const int steps = 20 + static_cast<int>(rng_() % 30);
        for (int s = 0; s < steps; ++s)
            Step();
        SaveAndCheck();
        KillModels();
        // The sink and the platform are members of this Run, so the program's pointers to them are
        // dropped before the Run is destroyed.
        SetObjectWindowSink(nullptr);
        SetPlatform(nullptr);
        ResetProgram();
    }

private:
    void Problem(const std::string& what) { problems_->push_back(what); }

    float Uniform(float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(rng_);
    }
    // Gives an index from 0 to n - 1. n must not be zero, so callers check for an empty list
    // first.
    size_t Pick(size_t n) { return static_cast<size_t>(rng_() % n); }

    bool Load() {
        // Built once and shared by later seeds. The files are still written anew for each seed,
        // because the save at the end of a run overwrites them.
        static const SampleLevel sample = BuildSampleLevel(SamplePreset::Small);
        grfPath_ = dir_ + "/" + kSampleGrfName;
        scnPath_ = dir_ + "/" + kSampleScnName;
        WriteFile(grfPath_, sample.grf);
        WriteFile(scnPath_, sample.scn);
        WriteFile(dir_ + "/" + kSamplePidName, sample.pid);
        WriteFile(dir_ + "/" + kSampleSwpName, sample.swp);
        // Removes .orig files that may remain from an earlier run in the same directory, so that
        // seeds start from the same set of files.
        std::filesystem::remove(grfPath_ + ".orig");
        std::filesystem::remove(scnPath_ + ".orig");
        // Kept in memory because the save replaces the files on disk, and CheckUntouchedBlocks
        // needs the bytes from before it.
        originalGrf_ = sample.grf;
        originalScn_ = sample.scn;

        ResetProgram();
        SetPlatform(&platform_);
        const DerivedLevelPaths paths = DeriveLevelPaths({}, dir_ + "/" + kSampleSwpName);
        CurrentLevelFiles() = {paths.grfPath, paths.pidPath, dir_ + "/" + kSampleSwpName,
                               paths.levelName};
        // A static local, so one context is created at the first load and serves the seeds that
        // follow.
        static HeadlessGl gl(16, 16);
        if (!gl.Ok() || !InitModels()) {
            Problem("the sample level does not load");
            return false;
        }
        SetEditBlockFile(&LevelGrfFile());
        SetObjectWindowSink(&window_);
        // The hook reads edited_ when it is called, so EditValues has to fill that string before
        // it calls ApplyValues.
        SetObjectWindowHooks({[this] { return edited_; }, {}, {}, {}, {}});
        // The program gets the same height function and viewer that ExpectMove and OffsetAhead
        // use. Both sides therefore start from equal inputs, without real terrain or a camera.
        SetSceneEditHooks({[](float x, float y) { return Height(x, y); },
                           [this](Vec3& eye, Vec3& forward) {
                               eye = eye_;
                               forward = forward_;
                           }});

        const std::vector<RegionListEntry> entries =
            ReadRegionEntries(LevelGrfFile().BlockByName(".region")->Payload());
        // Keyed by node address, so instances that point to the same value node receive one shared
        // Group, printed once.
        std::map<const ValueNode*, std::shared_ptr<Group>> groups;
        for (const auto& inst : Instances) {
            Object o;
            o.instance = inst.get();
            o.name = inst->name;
            // The instance's index selects its region entry. An index outside the list throws from
            // at() instead of reading a wrong entry.
            const RegionListEntry& e = entries.at(static_cast<size_t>(inst->index));
            o.model = e.modelHandle;
            o.position = inst->position;
            // Kept apart from the instance's position because the two may differ after loading,
            // and an object that was not moved must be saved with the entry's own position.
            o.storedPosition = e.position;
            o.rotation = e.rotation;
            o.scale = e.scale;
            if (inst->values) {
                std::shared_ptr<Group>& g = groups[inst->values];
                if (!g) {
                    g = std::make_shared<Group>();
                    // CheckObjects prints the saved group with the same arguments, which is what
                    // allows the two texts to be compared character by character.
                    PrintNode(*inst->values, g->text, false, 0);
                }
                o.group = g;
            }
            objects_.push_back(o);
        }
        return true;
    }

    // A sloping plane with a different factor and sign for x and y, so swapped coordinates give
    // another height. For example, (100, -50) gives 1 + 1 + 1 = 3.
    static float Height(float x, float y) { return 1.0f + 0.01f * x - 0.02f * y; }

    // The pointer leads into objects_, so adding or erasing an object can invalidate it. Callers
    // look the object up again on each pass and give up on null, which has already been reported.
    Object* Find(const Instance* inst) {
        for (Object& o : objects_) {
            if (o.instance == inst)
                return &o;
        }
        Problem("an instance the script does not know: " + (inst ? inst->name : "none"));
        return nullptr;
    }
    Object* FindByName(const std::string& name) {
        for (Object& o : objects_) {
            if (o.name == name)
                return &o;
        }
        return nullptr;
    }

    // ---- the commands, each with what it must do worked out beside it

    void Step() {
        Selection& selection = GetSelection();
        const unsigned what = rng_() % 100;
        // The draw is a percentage: 25 select, 20 move, 7 turn, 6 scale, 12 duplicate, 8 warp, 8
        // delete and 14 edit values. A draw of 60 duplicates. With nothing selected the step
        // selects whatever the draw, since the other commands need a selection.
        if (what < 25 || selection.members.empty()) {
            Select();
        } else if (what < 45) {
            Move();
        } else if (what < 52) {
            Turn();
        } else if (what < 58) {
            Scale();
        } else if (what < 70) {
            Duplicate();
        } else if (what < 78) {
            Warp();
        } else if (what < 86) {
            Delete();
        } else {
            EditValues();
        }
    }

    void Select() {
        if (ObjectList.empty())
            return;
        SelectOnly(ObjectList[Pick(ObjectList.size())]);
        // One time in three, one or two more picks follow. They are drawn from the whole list and
        // may hit an object that is already selected.
        const int more = rng_() % 3 == 0 ? 1 + static_cast<int>(rng_() % 2) : 0;
        for (int k = 0; k < more; ++k)
            AddToSelection(ObjectList[Pick(ObjectList.size())]);
    }

    // Must run before ExpectMove, which reads this setting to predict the height that the
    // program's own move will choose.
    void SetConstrain() { GetViewSettings().constrainToTerrain = rng_() % 3 == 0; }

    // What MoveInstance must do to the account.
    void ExpectMove(Object& o, const Vec3& target, bool moveLinked) {
        // Call this before the program's move, because it reads the instance's bounds and they
        // have to belong to the old position still held in o.
        Vec3 p = target;
        if (GetViewSettings().constrainToTerrain) {
            const Instance& inst = *o.instance;
            const bool hasBox = inst.boundsMin.z <= inst.boundsMax.z;
            // Keeps the distance from the bottom of the box to the object's origin. With terrain
            // height 2, an origin at z 5 and a box bottom at 4, the new z is 2 + (5 - 4) = 3. A
            // box whose minimum exceeds its maximum counts as empty and adds nothing.
            p.z = Height(target.x, target.y) + (hasBox ? o.position.z - inst.boundsMin.z : 0.0f);
        }
        // Taken from the requested target, not from p, and before the position is overwritten.
        // Linked objects thus shift by the requested amount even when the terrain replaced this
        // object's height.
        const Vec3 delta = target - o.position;
        o.position = p;
        o.moved = true;
        if (!moveLinked || !o.group)
            return;
        // The links of a group that bears the object's own name, each object moved once.
        const std::string& text = o.group->text;
        // Searching backwards from position 0 tests only the start of the text. A copy keeps the
        // original's group, so "crate-01" with a group named "crate" fails this test and moves
        // alone.
        if (text.rfind("\ngroup " + o.name + " = {", 0) != 0)
            return;
        std::vector<Object*> moved;
        for (const char* link : {"Model00", "Model01", "DetailShadow"}) {
            // The line break and exactly four spaces restrict the match to the group's own lines;
            // the same name nested deeper is indented further and does not match.
            const std::string key = "\n    string " + std::string(link) + " = \"";
            const size_t at = text.find(key);
            if (at == std::string::npos)
                continue;
            const size_t start = at + key.size();
            const std::string target = text.substr(start, text.find('"', start) - start);
            Object* linked = FirstInstanceNamed(target);
            // Skips a link to an absent object, to the object itself or to one already shifted. If
            // Model00 and Model01 name the same object, it moves by delta once, not twice.
            if (!linked || linked == &o || std::count(moved.begin(), moved.end(), linked))
                continue;
            moved.push_back(linked);
            linked->position = linked->position + delta;
            linked->moved = true;
        }
    }

    // The first object of the scene's list (as the program finds names) with that name.
    Object* FirstInstanceNamed(const std::string& name) {
        for (const auto& inst : Instances) {
            if (inst->name == name)
                return Find(inst.get());
        }
        return nullptr;
    }

    void Move() {
        SetConstrain();
        // A copy of the list, so the loop does not depend on the selection staying unchanged while
        // the program moves its members.
        const std::vector<Instance*> members = GetSelection().members;
        // A braced list evaluates its parts from left to right, which keeps the order of the draws
        // fixed. The height changes in about half of the moves.
        const Vec3 d{Uniform(-20, 20), Uniform(-20, 20), rng_() % 2 ? Uniform(-3, 3) : 0.0f};
        for (Instance* inst : members) {
            Object* o = Find(inst);
            if (!o)
                return;
            const Vec3 target = inst->position + d;
            // Linked objects come along only when a single object is selected. The prediction and
            // the command must receive the same target and the same flag.
            ExpectMove(*o, target, members.size() == 1);
            MoveInstance(*inst, target, members.size() == 1);
        }
    }

    void Turn() {
        const std::vector<Instance*>& members = GetSelection().members;
        if (members.size() != 1)
            return;
        Object* o = Find(members[0]);
        if (!o)
            return;
        // Changes the x and z angles by less than about one unit and leaves y as it was.
        const Vec3 r = members[0]->rotation + Vec3{Uniform(-1, 1), 0.0f, Uniform(-1, 1)};
        SetInstanceRotation(*members[0], r);
        o->rotation = r;
    }

    void Scale() {
        for (Instance* inst : GetSelection().members) {
            Object* o = Find(inst);
            if (!o)
                return;
            // The factor applies to the current scale, so repeated steps multiply up. The account
            // stores the very value handed to the program.
            const float s = inst->scale * Uniform(0.5f, 2.0f);
            SetInstanceScale(*inst, s);
            o->scale = s;
        }
    }

    void NewViewer() {
        eye_ = {Uniform(-100, 100), Uniform(-100, 100), Uniform(0, 30)};
        const float yaw = Uniform(0, 6.28f);
        // A horizontal vector of length one; yaw 0 looks along +y.
        forward_ = {std::sin(yaw), std::cos(yaw), 0.0f};
    }

    Vec3 OffsetAhead(const Instance& primary) {
        const float r = 3.0f * primary.sphere.radius;
        // The shift that puts the primary object three radii in front of the eye. With the eye at
        // (0, 0, 10), forward (0, 1, 0) and radius 2, the goal is (0, 6, 10), so a primary at (1,
        // 1, 0) gives the offset (-1, 5, 10).
        return (eye_ + r * forward_) - primary.position;
    }

    static const Instance* PrimaryOf(const Selection& s) {
        return s.primary ? s.primary : (s.members.empty() ? nullptr : s.members.front());
    }

    // The name a copy gets: the stem, "-" and one more than the highest number in use.
    std::string CopyName(const std::string& name) const {
        // The stem ends at the last dash. With "crate-00" and "crate-07" present, a copy of either
        // has the stem "crate", finds 7 as the highest number and becomes "crate-08". A suffix
        // that does not start with a number counts as 0, and numbers above 99 simply take more
        // digits.
        const size_t dash = name.rfind('-');
        const size_t n = dash == std::string::npos ? name.size() : dash;
        long long number = 1;
        for (const Object& o : objects_) {
            if (o.name.size() > n && o.name.compare(0, n, name, 0, n) == 0 && o.name[n] == '-')
                number = std::max(number, std::atoll(o.name.c_str() + n + 1) + 1);
        }
        char digits[32];
        std::snprintf(digits, sizeof digits, "%02lld", number);
        return dash == std::string::npos ? name + "-" + digits : name.substr(0, dash + 1) + digits;
    }

    void Duplicate() {
        SetConstrain();
        NewViewer();
        const Selection& selection = GetSelection();
        const Instance* primary = PrimaryOf(selection);
        if (!primary)
            return;
        const Vec3 offset = OffsetAhead(*primary);
        // Copied because DuplicateSelected leaves the new copies selected, while the count check
        // below still needs the originals.
        const std::vector<Instance*> originals = selection.members;
        for (Instance* inst : originals) {
            Object* o = Find(inst);
            if (!o)
                return;
            // Built where the original is, with its bounds, then moved without its links.
            Object copy = *o;
            // The struct copy also copies the shared_ptr, so original and copy go on sharing one
            // Group.
            copy.name = CopyName(o->name);
            ExpectMove(copy, o->position + offset, false);
            // Cleared only after ExpectMove, which still needs the original's bounds through this
            // pointer.
            copy.instance = nullptr;
            // Added before the next name is chosen, so that name sees this one. Duplicating
            // "crate-01" and "crate-02" together, with no higher number in use, gives "crate-03"
            // and "crate-04".
            objects_.push_back(copy);
        }
        DuplicateSelected();
        const std::vector<Instance*>& made = GetSelection().members;
        if (made.size() != originals.size()) {
            Problem("duplicate made " + std::to_string(made.size()) + " copies of " +
                    std::to_string(originals.size()));
            return;
        }
        for (size_t k = 0; k < made.size(); ++k) {
            // The expected copies are the last entries of objects_, in selection order. With 10
            // objects and 2 copies there are now 12, and the copies sit at 10 and 11.
            Object& expected = objects_[objects_.size() - made.size() + k];
            expected.instance = made[k];
            if (made[k]->name != expected.name)
                Problem("a copy is named " + made[k]->name + ", expected " + expected.name);
        }
    }

    void Warp() {
        SetConstrain();
        NewViewer();
        const std::vector<Instance*> members = GetSelection().members;
        const Instance* primary = PrimaryOf(GetSelection());
        if (!primary)
            return;
        // Computed once before anything moves, so the whole selection shifts by the same amount
        // and keeps its arrangement.
        const Vec3 offset = OffsetAhead(*primary);
        for (Instance* inst : members) {
            Object* o = Find(inst);
            if (!o)
                return;
            ExpectMove(*o, o->position + offset, members.size() == 1);
        }
        // Moves the whole selection in one call, so the expectations for its members had to be
        // worked out beforehand, while their bounds were still the old ones.
        WarpSelected();
    }

    void Delete() {
        const std::vector<Instance*> members = GetSelection().members;
        for (Instance* inst : members) {
            // Objects without a dash in their name, or ending in exactly "-00", must survive a
            // delete. "crate" and "crate-00" stay while "crate-01" goes. The names are read before
            // DeleteSelected, after which these pointers may no longer be valid.
            const size_t dash = inst->name.rfind('-');
            const bool last = dash == std::string::npos ||
                              inst->name.compare(dash, std::string::npos, "-00") == 0;
            if (last)
                continue;
            objects_.erase(std::find_if(objects_.begin(), objects_.end(),
                                        [&](const Object& o) { return o.instance == inst; }));
        }
        DeleteSelected();
        // Holds even when some of the selected objects were kept, so the next step will select
        // again.
        if (!GetSelection().members.empty())
            Problem("the selection is not empty after a delete");
    }

    // Changes one int, float or bool value of the selected object in the window's text and
    // applies it with "Update Values".
    void EditValues() {
        const std::vector<Instance*>& members = GetSelection().members;
        if (members.size() != 1 || !members[0]->values || members[0]->valueIndex < 0)
            return;
        Instance& inst = *members[0];
        Object* o = Find(&inst);
        if (!o || !o->group)
            return;
        window_.text.clear();
        PrintValueTable(inst);
        std::string shown = window_.text;
        std::string plain;
        // The account stores bare "\n" line ends, so carriage returns are dropped before
        // comparing.
        for (char c : shown) {
            if (c != '\r')
                plain += c;
        }
        const size_t groupAt = plain.find("\ngroup ");
        // Text ahead of the group is ignored; from the group on, the window must match the
        // account. This catches an earlier edit that went wrong before a new one is laid over it.
        if (groupAt == std::string::npos || plain.substr(groupAt) != o->group->text) {
            Problem(o->name + ": the window shows other values than the account holds");
            return;
        }
        // The lines that may change: scalars whose names link nothing.
        std::vector<std::pair<size_t, size_t>> lines;  // [start, end) in `plain`
        // at stands on the line break before the line being examined, beginning with the one that
        // opens the group. A last line without a break ends at the end of the text and stops the
        // loop.
        for (size_t at = plain.find('\n', groupAt); at != std::string::npos;) {
            const size_t end = plain.find('\n', at + 1);
            const std::string line =
                plain.substr(at + 1, (end == std::string::npos ? plain.size() : end) - at - 1);
            const size_t word = line.find_first_not_of(' ');
            if (word != std::string::npos &&
                (line.compare(word, 4, "int ") == 0 || line.compare(word, 6, "float ") == 0 ||
                 line.compare(word, 5, "bool ") == 0))
                lines.push_back({at + 1, end == std::string::npos ? plain.size() : end});
            at = end;
        }
        if (lines.empty())
            return;
        const auto [start, end] = lines[Pick(lines.size())];
        const std::string line = plain.substr(start, end - start);
        const size_t eq = line.find(" = ");
        // Four characters are enough to tell the three types apart: "int ", "floa" and "bool".
        const std::string keyword = line.substr(line.find_first_not_of(' '), 4);
        std::string value;
        if (keyword == "int ") {
            value = std::to_string(static_cast<int>(rng_() % 2001) - 1000);
        } else if (keyword == "floa") {
            char text[32];
            // Gives multiples of 1/8 from -50 to 50, which both a float and six decimals hold
            // exactly. A remainder of 403 becomes 3 / 8, printed as 0.375000, so rounding cannot
            // make the saved text differ.
            std::snprintf(text, sizeof text, "%.6f", (static_cast<int>(rng_() % 801) - 400) / 8.0);
            value = text;
        } else {
            value = rng_() % 2 ? "true" : "false";
        }
        // Keeps the indentation, type and name up to and including " = " and replaces the rest of
        // the line.
        const std::string newLine = line.substr(0, eq + 3) + value;
        plain.replace(start, end - start, newLine);
        // The window's text, with its own line ends.
        edited_.clear();
        for (char c : plain) {
            if (c == '\n')
                edited_ += '\r';
            edited_ += c;
        }
        // Clears earlier messages, so a message box found after ApplyValues belongs to this edit.
        platform_.Reset();
        ApplyValues(inst);
        if (!platform_.MessageBoxes().empty()) {
            Problem(o->name +
                    ": Update Values refused the edit: " + platform_.MessageBoxes().back().text);
            platform_.Reset();
            return;
        }
        // groupAt is still right because the changed line lies after it. The account changes only
        // once the edit is accepted, and through the shared Group it changes for the other holders
        // as well.
        o->group->text = plain.substr(groupAt);
    }

    // ---- the save, and what it must have written

    static Vec3 Saved(const Object& o) { return o.moved ? o.position : o.storedPosition; }

    static bool Near(float a, float b) {
        // The tolerance is 0.0001 for expected values up to 1 in size and grows in proportion
        // beyond that: 0.005 at 50. It absorbs small rounding differences between the two
        // calculations.
        return std::fabs(a - b) <= 1e-4f * std::max(1.0f, std::fabs(b));
    }
    static bool Near(const Vec3& a, const Vec3& b) {
        return Near(a.x, b.x) && Near(a.y, b.y) && Near(a.z, b.z);
    }
    static std::string Text(const Vec3& v) {
        char t[96];
        std::snprintf(t, sizeof t, "(%.6g %.6g %.6g)", static_cast<double>(v.x),
                      static_cast<double>(v.y), static_cast<double>(v.z));
        return t;
    }

    void SaveAndCheck() {
        platform_.Reset();
        if (!SaveLevel(LevelGrfFile(), grfPath_)) {
            Problem("the save failed");
            return;
        }
        // Read before the second save overwrites both files, so that the two results can be
        // compared.
        const std::string firstGrf = ReadFile(grfPath_), firstScn = ReadFile(scnPath_);
        GrfFile saved, before, scn, scnBefore;
        // The saved files are loaded into separate objects, so the checks see what reached the
        // disk and not the level still in memory.
        if (!saved.Load(grfPath_) || !before.LoadFromBytes(originalGrf_) || !scn.Load(scnPath_) ||
            !scnBefore.LoadFromBytes(originalScn_)) {
            Problem("the saved files do not load");
            return;
        }
        CheckUntouchedBlocks(saved, before, scn, scnBefore);
        CheckObjects(saved);

        // A second save writes the very same bytes.
        if (!SaveLevel(LevelGrfFile(), grfPath_) || ReadFile(grfPath_) != firstGrf ||
            ReadFile(scnPath_) != firstScn)
            Problem("a second save wrote other bytes");
    }

    void CheckUntouchedBlocks(const GrfFile& saved, const GrfFile& before, const GrfFile& scn,
                              const GrfFile& scnBefore) {
        // Blocks are compared by index, which needs equal counts.
        if (saved.BlockCount() != before.BlockCount()) {
            Problem("the .grf has another number of blocks");
            return;
        }
        for (size_t i = 0; i < before.BlockCount(); ++i) {
            const GrfBlock& a = before.Blocks()[i];
            const GrfBlock& b = saved.Blocks()[i];
            const std::string name = a.BlockName() ? a.BlockName() : "";
            // These two blocks carry the edits and are compared by content in CheckObjects.
            if (name == ".region" || name == ".valuetable")
                continue;
            if (a.type != b.type || a.nameHandle != b.nameHandle ||
                !std::ranges::equal(a.Payload(), b.Payload()))
                Problem("block " + std::to_string(i) + " (" + name + ") changed");
        }
        // Symbols are only ever added (the copies' names).
        for (size_t i = 0, j = 0; i < before.SymbolCount(); ++i) {
            // Walks both lists forwards, so the old symbols must appear in their old order with
            // new ones allowed between them. A, B against A, X, B passes; against B, A it reports
            // B as lost.
            while (j < saved.SymbolCount() &&
                   std::string(saved.SymbolTextAt(j)) != before.SymbolTextAt(i))
                ++j;
            if (j++ >= saved.SymbolCount()) {
                Problem(std::string("symbol ") + before.SymbolTextAt(i) + " was lost");
                break;
            }
        }
        if (scn.BlockCount() != scnBefore.BlockCount()) {
            Problem("the .scn has another number of blocks");
            return;
        }
        for (size_t i = 0; i < scn.BlockCount(); ++i) {
            const GrfBlock& a = scnBefore.Blocks()[i];
            const GrfBlock& b = scn.Blocks()[i];
            // The program's own rule picks the blocks to be emptied, which must have type -1 and
            // no payload. The others must keep their type and bytes.
            if (SceneBlockIsEmptied(a.BlockName())
                    ? (b.type != -1 || !b.Payload().empty())
                    : (a.type != b.type || !std::ranges::equal(a.Payload(), b.Payload())))
                Problem("scene block " + std::to_string(i) + " is not as it should be");
        }
    }

    void CheckObjects(const GrfFile& saved) {
        const std::vector<RegionListEntry> entries =
            ReadRegionEntries(saved.BlockByName(".region")->Payload());
        ValueTree tree;
        DecodeValueTree(tree, saved.BlockByName(".valuetable")->Payload());
        if (entries.size() != objects_.size())
            Problem("the region holds " + std::to_string(entries.size()) + " objects, expected " +
                    std::to_string(objects_.size()));
        std::map<std::string, const Object*> byName;
        for (const Object& o : objects_) {
            // Names are the key for matching region entries, so a duplicate is reported here and
            // the first object with that name is kept.
            if (!byName.emplace(o.name, &o).second)
                Problem("two objects are named " + o.name);
        }
        for (const RegionListEntry& e : entries) {
            const char* text = saved.SymbolText(e.nameHandle);
            const std::string name = text ? text : "";
            const auto found = byName.find(name);
            if (found == byName.end()) {
                Problem("the region holds an object the script did not make: " + name);
                continue;
            }
            const Object& o = *found->second;
            // Removing the match makes a second entry of the same name show up as unknown, and
            // leaves in byName just the objects that the region lacks.
            byName.erase(found);
            if (e.modelHandle != o.model)
                Problem(name + ": model block " + std::to_string(e.modelHandle) + ", expected " +
                        std::to_string(o.model));
            if (!Near(e.position, Saved(o)))
                Problem(name + ": position " + Text(e.position) + ", expected " + Text(Saved(o)));
            if (!Near(e.rotation, o.rotation))
                Problem(name + ": rotation " + Text(e.rotation) + ", expected " + Text(o.rotation));
            if (!Near(e.scale, o.scale))
                Problem(name + ": scale differs");
            // Null both when the entry has no values and when its index finds no group. For an
            // object that should have values, either case means they were lost.
            const ValueNode* group = e.hasValues ? tree.FindTopLevel(e.valueIndex) : nullptr;
            if (!o.group) {
                if (e.hasValues)
                    Problem(name + ": values where it had none");
                continue;
            }
            if (!group) {
                Problem(name + ": its values are lost");
                continue;
            }
            std::string text2;
            PrintNode(*group, text2, false, 0);
            if (text2 != o.group->text)
                Problem(name + ": values\n" + text2 + "\nexpected\n" + o.group->text);
        }
        for (const auto& [name, o] : byName)
            Problem("the region lacks " + name);
    }

    std::string dir_;
    std::mt19937 rng_;
    std::vector<std::string>* problems_ = nullptr;
    ScriptedPlatform platform_;
    Window window_;
    std::string edited_;
    std::string grfPath_, scnPath_;
    std::vector<uint8_t> originalGrf_, originalScn_;
    // The order matters: Duplicate appends the expected copies and then finds them again by
    // counting from the end.
    std::vector<Object> objects_;
    Vec3 eye_{}, forward_{0.0f, 1.0f, 0.0f};
};

// Runs seeds [first, first + count) in `dir`; the problems of each failing seed, prefixed.
inline std::vector<std::string> RunSeeds(const std::string& dir, uint32_t first, uint32_t count) {
    std::vector<std::string> all;
    for (uint32_t seed = first; seed < first + count; ++seed) {
        std::vector<std::string> problems;
        // A new Run per seed, finished before the next begins. Seeds share the files in dir and
        // the program's global state, so they cannot overlap.
        Run(dir, seed).Execute(problems);
        for (const std::string& p : problems)
            all.push_back("seed " + std::to_string(seed) + ": " + p);
    }
    return all;
}

}  // namespace edit_script
