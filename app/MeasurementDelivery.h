#pragma once
// Wires the controller's two measurement signals to the UI model, as start-up
// does once the scene is loaded.

class QObject;

// Push: the replica's measurement signal to the model's push slot, by
// signature, queued (Qt warns when either object lacks its member). Pull,
// only when the objects are an instrument replica and a UI model: the model
// takes the replica and follows its link, and the frame-ready signal reaches
// it queued. Returns whether pull delivery was wired.
bool connectMeasurementDelivery(QObject* replica, QObject* ui);
