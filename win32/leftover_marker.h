#pragma once
// The leftover marker: "{GUID}.tarnwick-leftover" in the temporary folder, beside the work folder
// "{GUID}" and its ZIP file, outside the folder, so the packaged program never sees it. It is written
// before either exists (win32/work_folder_hold.h) and stays when the launch leaves anything; a later
// launch's sweep (app/leftovers.h) uses it to remove what is left once nothing holds it any more.
#include <cstddef>
#include <string>

#include <windows.h>

inline constexpr wchar_t kLeftoverMarkerSuffix[] = L".tarnwick-leftover";
inline constexpr size_t kGuidNameLength = 38; // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"

// Writes the empty marker name + kLeftoverMarkerSuffix in the held folder root, where name is a work
// folder's, when the launch holds none of its own; an existing one is left as it is. It also covers
// the ZIP file name + ".zip", should that be left.
void WriteLeftoverMarker(HANDLE root, const std::wstring& name);

// True when name is "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with upper-case hexadecimal digits,
// the form MakeGuidName gives.
bool IsRegistryGuidName(const std::wstring& name);
