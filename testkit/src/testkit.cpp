// Fixture builders live beside this file, one source per format.
