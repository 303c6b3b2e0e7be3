import StringCodes 1.0

// The root is a type that cannot be created.
StringCodes {
}
