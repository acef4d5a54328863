// The kit's components on one page, for the browser tests of their keys and focus.
import { mount } from 'svelte';
import '../../../kit/styles/index.css';
import { setLanguage, setTheme } from '../../../kit/i18n';
import KitBench from './KitBench.svelte';

const query = new URLSearchParams(location.search);
setLanguage(query.get('lang') ?? 'en');
const theme = query.get('theme') === 'light' ? 'light' : 'dark';
document.documentElement.dataset.theme = theme;
setTheme(theme);
mount(KitBench, { target: document.getElementById('app')!, props: { bottomMenu: query.has('bottom') } });
