#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "files/CellFileFlows.h"
#include "model/ChangeNotice.h"
#include "model/Mesh.h"
#include "model/Rig.h"
#include "model/Skeleton.h"
#include "model/UndoHistory.h"
#include "model/Vec.h"
#include "modeller/AutoLinks.h"
#include "modeller/BoneEditing.h"
#include "modeller/EditState.h"
#include "modeller/MeshTurning.h"
#include "modeller/MirrorSkeleton.h"
#include "modeller/Picking.h"
#include "platform/Dialogs.h"
#include "views/ModellerFrame.h"
#include "views/Projection.h"

// Which flags of a flag table one step flipped. Few flips are kept as their
// indices, many as one bit per entry of the used part, so that a step never
// holds more than a bit per mesh vertex.
struct TFlagDelta {
  std::vector<uint16_t> Indices;  // ascending
  std::vector<uint64_t> Bits;     // bit i % 64 of word i / 64: flag i flipped
};

// The undo steps, one kind per edit. The document does a step (Do) and takes
// it back (Take): an edit fills a step with what makes it, Do makes the change
// and keeps in the step what the tables no longer hold, Take trades that back,
// and a redo is Do once more on the state the edit first ran on. A step holds
// never a copy of a whole table, but for the one edit that moves every vertex
// by a rounding no inverse takes back.
struct TAddSkelVertexStep {
  TVec3 Point;  // the new last vertex
};
struct TEditSkelVertexStep {
  int Vertex = 0;
  TVec3 Other;  // the position the table does not hold at the moment
};
struct TDeleteSkelVertexStep {
  int Vertex = 0;
  TVec3 Point;  // the deleted position
};
struct TAddBoneStep {
  TBoneRecord Bone;  // empty while done; the new last bone while undone
};
struct TReplaceBoneStep {
  int Bone = 0;
  TBoneRecord Other;  // the bone the table does not hold at the moment
};
struct TDeleteBoneStep {
  int Bone = 0;
  TBoneRecord Record;  // the deleted bone while done, empty while undone
  uint8_t BodyPart = 0;
  int32_t Origin = -1;  // the deleted bone's BoneOrigin while done
};
struct TAddBodyPartStep {
  std::string Name;  // empty while done; the new last name while undone
};
struct TDeleteBodyPartStep {
  int Part = 0;
  std::string Name;  // the deleted name while done, empty while undone
  int32_t Origin = -1;  // the deleted body part's BodyPartOrigin while done
};
struct TAssignBodyPartStep {
  int Bone = 0;
  uint8_t Other = 0;  // the body part the table does not hold at the moment
};
// A rectangle's effect on the chosen mesh vertices of the bone being edited.
// It lives only as long as that edit: the edit's end forgets it.
struct TCombineChosenStep {
  TFlagDelta Flipped;
};
// A turn of the mesh (MeshTurning): the positions the tables do not hold at
// the moment, traded whole, so that undo and redo give back the very floats.
struct TTurnMeshStep {
  std::vector<TVec3> OtherVertices;      // the mesh's
  std::vector<TVec3> OtherSkelVertices;  // the skeleton's used ones
  float OtherMaxHeight = 0;
};
// New links for some bones ("Link to nearest bones"): the lists the tables do
// not hold at the moment, traded whole, so that undo and redo are one exchange.
struct TRelinkStep {
  TBoneLinks Other;
};
// "Mirror skeleton" (MirrorSkeleton.h): what it adds after the last vertex,
// bone and body part, held while undone and empty while done; and the links of
// the bones it reuses, the ones the tables do not hold at the moment.
struct TMirrorSkeletonStep {
  std::vector<TVec3> Vertices;
  std::vector<TBoneRecord> Bones;
  std::vector<uint8_t> BodyParts;  // the new bones' body parts
  std::vector<std::string> PartNames;
  TBoneLinks Relinked;
  // how many of each the tables hold while done
  int AddedVertices = 0, AddedBones = 0, AddedParts = 0;
};
using TModellerStep =
    std::variant<TAddSkelVertexStep, TEditSkelVertexStep, TDeleteSkelVertexStep, TAddBoneStep,
                 TReplaceBoneStep, TDeleteBoneStep, TAddBodyPartStep, TDeleteBodyPartStep,
                 TAssignBodyPartStep, TCombineChosenStep, TTurnMeshStep, TRelinkStep,
                 TMirrorSkeletonStep>;

// The bone or body part of a model handed back that an entry is: none, for one
// added in the modeller or loaded from a file.
inline constexpr int32_t kNoOrigin = -1;

// What an edit answers: the refusal to show (the tables then as they were), or
// what it changed (nothing when it left the tables as they were).
struct TEditResult {
  std::optional<std::string> Refusal;
  TChangeNotice Changed;
};
// The mirror's answer: the refusal (nothing changed then), what it changed,
// and the mesh vertices linked to a mirrored bone that have no mirror.
struct TMirrorResult {
  std::optional<std::string> Refusal;
  TChangeNotice Changed;
  std::vector<uint16_t> Unmirrored;
};
// A rectangle's answer: the connect list afterwards, nullopt when it caught no
// mesh vertex; and what it changed.
struct TCombineResult {
  std::optional<std::vector<uint16_t>> List;
  TChangeNotice Changed;
};

// What a load puts into the document, whole: the rig with its height and the
// skeleton file's name, and for each bone (by index) and body part (by number
// k, entry 0 unused) the one of the model handed back that it is; origins
// missing or past the counts are kNoOrigin.
struct TLoadedRig {
  TRig Rig;
  float MaxHeight = 0;
  std::string SkeletonFileName;
  std::vector<int32_t> BoneOrigin;
  std::vector<int32_t> BodyPartOrigin;
};

// What one step holds: the step itself and everything it owns, in bytes.
std::size_t StepBytes(const TModellerStep& step);

// The modeller's state: the rig (the mesh, the skeleton tables with the body
// parts), the selection flags, the Edit panel's state, the height and the
// skeleton file's name, all read through the const accessors. Every change
// goes through one of the methods below, and every edit records one undo step
// and tells what it changed; selecting, which is never saved, records none. A
// refused edit, or one that leaves the tables as they were, records nothing
// either, so every undo visibly takes something back. An edit tells what the
// redo of its step tells: the tables as the edit left them.
//
// The Edit panel is a session: from Begin...Edit to an accepted OK or Cancel.
// Only a bone edit records steps inside it (a rectangle's effect on the chosen
// mesh vertices); they can be undone and redone while the panel is open, and
// the end of the session forgets them: an accepted bone is one step, a
// cancelled edit none. An undo or redo that reaches a step outside the open
// session ends it first, as Cancel does.
class TModellerDocument {
 public:
  const TRig& Rig() const { return rig_; }
  const TSelectionFlags& Flags() const { return flags_; }
  const TEditState& Edit() const { return edit_; }
  float MaxHeight() const { return maxHeight_; }
  const std::string& SkeletonFileName() const { return skeletonFileName_; }
  // For each bone (by index) and each body part (by number k, entry 0 unused) of
  // the tables, which bone or body part of the model handed back by the animation
  // window it is (its index there, its number there), or kNoOrigin. Every edit
  // moves them with the bones and body parts, and undo and redo bring them back;
  // entries at and beyond the counts are kNoOrigin.
  const std::vector<int32_t>& BoneOrigin() const { return boneOrigin_; }
  const std::array<int32_t, 256>& BodyPartOrigin() const { return bodyPartOrigin_; }
  const TUndoHistory<TModellerStep>& History() const { return history_; }
  // What the undo steps may hold together (kUndoBudgetBytes unless set).
  void SetUndoBudget(std::size_t bytes) { history_.SetBudget(bytes); }

  // ---- loading: each starts an empty history ----

  // The one way a rig comes in: the tables, height, name and origins become
  // the loaded ones; the selection flags and the Edit panel's state stay.
  void Load(TLoadedRig loaded);
  // A mesh imported from an MSH file (already scaled) with its height; the
  // skeleton keeps no vertex, and the skeleton file's name stays.
  void ImportedMesh(TMesh mesh, float maxHeight);
  // Opens the bytes of the SKS file at `path` (ParseSkeletonFile) and binds the
  // document to that path; false, with nothing changed, when they are not an
  // SKS file. Throws what ParseSkeletonFile throws, changing nothing either.
  bool LoadSkeletonFile(std::span<const uint8_t> bytes, const std::string& path);
  // The model the animation window hands back, as the bytes of its SKS file:
  // loaded as LoadSkeletonFile loads them (path: the SKS file it came from, or
  // empty), with every bone and body part its own origin, nothing chosen or
  // selected, no panel's edit open, and MaxHeight the mesh's own height.
  bool LoadHandedBack(std::span<const uint8_t> bytes, const std::string& path);

  // ---- the Edit panel ----

  // Opens the panel for vertex `line`: mode 1 adds a vertex (line unused), 2
  // edits the vertex (EditedVertex = line + 1).
  void BeginVertexEdit(TEditMode mode, int line);
  // The focused coordinate box's text before the last key (TEditState).
  void SetLastGoodText(std::string text) { edit_.LastGoodText = std::move(text); }
  // OK with the three typed values: mode 1 adds p as the new last vertex, mode 2
  // stores it as the edited vertex; then the session ends. A full table refuses
  // "Too many skeleton vertices!" and the panel stays open.
  TEditResult AcceptVertex(TVec3 p);
  // Opens the panel for a bone: mode 3 adds one, 4 edits bone `line`, whose
  // links become the chosen mesh vertices; nullopt for 3, or a line that is no
  // bone.
  std::optional<TBoneForEdit> BeginBoneEdit(TEditMode mode, int line);
  // A rectangle with the connect list focused: combines the highlighted mesh
  // vertices into the chosen ones by `op` (CombineChosen) and returns the new
  // connect list; nullopt when the rectangle caught none (nothing changes).
  TCombineResult CombineChosen(int op);
  // OK on the bone form (AcceptBone with the session's mode and bone); on
  // success the session ends and the bone is one step.
  TEditResult AcceptBone(int startLine, int endLine);
  // Cancel, and the end of an accepted OK: no mesh vertex stays chosen, the
  // session's steps are forgotten, the mode is 0.
  void CloseEdit();

  // ---- edits outside the panel ----
  // The operations of VertexEditing, BoneEditing and BodyParts, with their
  // refusals; each records a step when it changes the tables.

  TEditResult DeleteSkelVertex(int v);
  TChangeNotice DeleteBone(int b);
  TEditResult AddBodyPart(std::string name);
  TEditResult DeleteBodyPart(int k);
  TChangeNotice AssignBodyPart(int bone, int line);
  // "Turn mesh" (TurnMesh): the mesh and the skeleton turn 90 degrees about
  // `axis` and stand centred on the ground; MaxHeight becomes the turned
  // mesh's height. An open Edit panel's edit ends first, as Cancel ends it.
  TChangeNotice TurnMesh(TTurnAxis axis);
  // "Link to nearest bones" (AutoLinks): the chosen mesh vertices of an open
  // bone form, or every mesh vertex linked to no bone when none is chosen, are
  // linked each to its nearest bone's chain and to nothing else. An open Edit
  // panel's edit ends first, as Cancel ends it, once its chosen vertices are read.
  TChangeNotice LinkToNearestBones();
  // "Mirror skeleton" (MirrorSkeleton.h) from one side to the other. A refusal
  // changes nothing, an open edit included; otherwise an open Edit panel's edit
  // ends first, as Cancel ends it.
  TMirrorResult MirrorSkeleton(TMirrorDirection direction);

  // ---- selection: transient, never undone ----

  // A click on line v of the vertex list.
  void SelectSkelVertex(int v);
  // A mouse release over the view.
  void ClearSelectionOnRelease();
  // The rectangle of a release in a bone mode (PickRectangle).
  TRectPick PickRectangle(const TViewTransform& t, int anchorX, int anchorY, int width, int height);
  // The same in the perspective view (PickPerspectiveRectangle).
  TRectPick PickPerspectiveRectangle(const TPerspectiveCamera& camera, int x0, int y0, int x1, int y1,
                                     bool allVertices);

  // ---- the view ----

  // The zoom of the orthographic views: the mesh's Scale, which the SKS file
  // keeps, but a view all the same: it records no step and is no change.
  void SetZoom(float scale) { rig_.Mesh.Scale = scale; }
  // One frame of the orthographic views from the tables (DrawModellerFrame).
  // It marks the links of `selectedBone` as the highlighted mesh vertices: a
  // drawing aid, no edit.
  void DrawFrame(TPixelCanvas& canvas, const TViewTransform& view, int selectedBone,
                 const std::optional<TVec3>& cross, std::span<const uint16_t> marked);

  // ---- saved or not ----

  // "Save mesh and skeleton" (kSave) and "... as..." (kSaveAs) of the tables to
  // the skeleton file (SaveMeshAndSkeleton, which may name it anew); true when
  // the file was written, and the document is then saved. Throws what the save
  // throws.
  bool Save(Dialogs& dialogs, TSaveKind kind);
  // The tables were just written to SkeletonFileName. The steps of an open bone
  // edit change only which mesh vertices are chosen, which no file holds: the
  // state saved is the one before them.
  void MarkSaved();
  // True when the tables differ from what was last loaded, imported or saved,
  // or a bone edit has chosen mesh vertices that OK has not taken yet. The zoom
  // (the mesh's Scale, which the file keeps) is a view and counts as no change,
  // as it counts as no edit. Undo back to the saved state makes it false again.
  bool Modified() const { return !history_.AtSaved(); }

  // ---- undo and redo ----

  bool CanUndo() const { return history_.CanUndo(); }
  bool CanRedo() const { return history_.CanRedo(); }
  // True when the next undo (redo) stays inside the open bone edit, so the
  // panel stays open. Otherwise Undo (Redo) cancels an open edit before the step.
  bool UndoStaysInEdit() const;
  bool RedoStaysInEdit() const;
  // Take back the last step done, make the last one undone again. Nothing
  // happens (and nothing changed) when there is none.
  TChangeNotice Undo();
  TChangeNotice Redo();

 private:
  static std::array<int32_t, 256> NoOrigins();
  // Each makes its step's edit on the tables as they are and keeps in the step
  // what undo needs; false, with nothing changed (result.Refusal telling why,
  // if it was refused), when the edit is refused or would change nothing.
  bool Do(TAddSkelVertexStep& step, TEditResult& result);
  bool Do(TEditSkelVertexStep& step, TEditResult& result);
  bool Do(TDeleteSkelVertexStep& step, TEditResult& result);
  bool Do(TAddBoneStep& step, TEditResult& result);
  bool Do(TReplaceBoneStep& step, TEditResult& result);
  bool Do(TDeleteBoneStep& step, TEditResult& result);
  bool Do(TAddBodyPartStep& step, TEditResult& result);
  bool Do(TDeleteBodyPartStep& step, TEditResult& result);
  bool Do(TAssignBodyPartStep& step, TEditResult& result);
  bool Do(TCombineChosenStep& step, TEditResult& result);
  bool Do(TTurnMeshStep& step, TEditResult& result);
  bool Do(TRelinkStep& step, TEditResult& result);
  bool Do(TMirrorSkeletonStep& step, TEditResult& result);
  // Each takes back a step done and tells what that changed.
  TChangeNotice Take(TAddSkelVertexStep& step);
  TChangeNotice Take(TEditSkelVertexStep& step);
  TChangeNotice Take(TDeleteSkelVertexStep& step);
  TChangeNotice Take(TAddBoneStep& step);
  TChangeNotice Take(TReplaceBoneStep& step);
  TChangeNotice Take(TDeleteBoneStep& step);
  TChangeNotice Take(TAddBodyPartStep& step);
  TChangeNotice Take(TDeleteBodyPartStep& step);
  TChangeNotice Take(TAssignBodyPartStep& step);
  TChangeNotice Take(TCombineChosenStep& step);
  TChangeNotice Take(TTurnMeshStep& step);
  TChangeNotice Take(TRelinkStep& step);
  TChangeNotice Take(TMirrorSkeletonStep& step);
  // Does the step and records it when it was done: the one way an edit ends.
  template <class TStep>
  TEditResult Record(TStep step);
  // A bone edit's session is a group of the history, rolled back at its end.
  void EndSession();

  TRig rig_;
  TSelectionFlags flags_;
  TEditState edit_;
  float maxHeight_ = 0;
  std::string skeletonFileName_;
  std::vector<int32_t> boneOrigin_ = std::vector<int32_t>(TSkeleton::kTableSize, kNoOrigin);
  std::array<int32_t, 256> bodyPartOrigin_ = NoOrigins();
  TUndoHistory<TModellerStep> history_{&StepBytes};
};
