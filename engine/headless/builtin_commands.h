#pragma once
// The built-in entries of the script command and condition tables, one
// function per group. Called once, when the tables are first used.
namespace engine::headless {

class ScriptCommands;

void registerTimeCommands(ScriptCommands& table);   // wait, frames, until
void registerSetupCommands(ScriptCommands& table);  // set-pref, delete-pref, load
void registerInputCommands(ScriptCommands& table);  // call, type, hold, release, stick
void registerCheckCommands(
    ScriptCommands& table);  // expect; active, pref, scene, timescale, volume, log, url
void registerUiCommands(ScriptCommands& table);  // press, screenshot; text, interactable, timeline
void registerServiceCommands(ScriptCommands& table);  // ad, no-ad, analytics
void registerWorldConditions(
    ScriptCommands& table);  // position, rotation, near, animator, animator-param, called, field

}  // namespace engine::headless
