// Coloured nicks: the rules that give nicks their colours.
#pragma once

void cnick_load_all();
void cnick_save_all();
void cnick_free_all();
