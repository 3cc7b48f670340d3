// The game bundled from an ES import of the package.
import { NitrateFilm } from 'nitrate-webgl';
import { makeGame } from './film-game.js';

window.game = makeGame(NitrateFilm);
