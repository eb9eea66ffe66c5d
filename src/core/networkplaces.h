#pragma once

// Opens the system's file manager at its network location, where network drives are
// connected and disconnected. False when no program took the request.
bool openNetworkPlaces();
