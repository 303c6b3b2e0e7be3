#pragma once

// Registers the link's QML types, all at version 1.0: the two replicas, the
// node that reaches the controller through the packet check, the
// dictionary, the text codes, the enumeration holders, discovery and the
// client settings. Start-up calls it
// once, before the scene is loaded.
void registerLinkQmlTypes();
