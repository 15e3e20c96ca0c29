#pragma once
// The suite's components for the form loader, and its glyph resources.
namespace suite {

// Makes every suite class known to the .ui loader by its class name
// (TVzCmbCodigo, TVzFecha, TVZDBQbe, ...). Safe to call more than once.
void RegisterSuiteClasses();
// Makes the glyph bitmaps and the help cursor (":/glyphs", ":/cursors")
// available. Safe to call more than once.
void InitSuiteResources();

}  // namespace suite
