#pragma once
#include <string>

#include "files/ImportedMesh.h"
#include "platform/Dialogs.h"

// The texture file the start-up offers first for a mesh imported from `meshPath`:
// the file the material names, else the image the mesh file holds, written
// beside it under the mesh file's own name with the image's ending (Hero.glb
// holding a PNG gives Hero.png). A file of that name with other bytes is
// replaced only after "Overwrite existing file?" (caption "Save") is answered
// Yes; after No it stays as it is and is still offered. A write that fails shows
// its error and offers nothing. "" when there is nothing to offer.
std::string OfferedTexture(Dialogs& dialogs, const std::string& meshPath, const TImportedMesh& imported);
