// The page's one catalogue cache, loaded through the command API.
import { commands } from '../../bridge/commands';
import { CatalogCache } from './picker/catalogCache.svelte';

export const catalog = new CatalogCache(() => commands.getCatalog());
