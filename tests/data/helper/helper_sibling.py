# A module beside the test helper script, imported by it.
GREETING = "with its sibling module"
